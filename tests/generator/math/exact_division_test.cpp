#include "exact_division.h"
