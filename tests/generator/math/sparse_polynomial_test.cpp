#include "sparse_polynomial.h"
