// Characteristic polynomials of sparse matrices over F_p[T] block by block: a simultaneous
// permutation of rows and columns brings M to block triangular form whose diagonal blocks
// are the strongly connected components of the graph with an edge i -> j for every non-zero
// M[i][j], i != j; det(X I - M) is the product of the blocks' characteristic polynomials.
// The matrices of U_T in the triangular basis of level T split into one large block and many
// small ones (at k = 200, q = 3: 63 of 101 rows in the largest), and the evaluation at each
// interpolation point costs the cube of the block's size.
#ifndef VELKOR_MATH_PRODUCTS_BLOCK_TRIANGULAR_H
#define VELKOR_MATH_PRODUCTS_BLOCK_TRIANGULAR_H

#include <cstddef>
#include <vector>

#include "math/products/characteristic_polynomial.h"

namespace vgen {

// The strongly connected components of the matrix's graph, each as ascending indices; every
// index in exactly one. Throws std::invalid_argument for a matrix that is not square.
std::vector<std::vector<std::size_t>> diagonal_blocks(const PolynomialMatrix& matrix);

// a * b for polynomials in X over F_p[T] (coefficient of X^i at index i).
XPolynomial multiply_x_polynomials(const XPolynomial& a, const XPolynomial& b, int p);

// det(X I - M) as the product over diagonal_blocks of characteristic_polynomial of each block
// (its guarantees and errors), a 1 x 1 block [a] giving X - a directly.
XPolynomial characteristic_polynomial_by_blocks(const PolynomialMatrix& matrix, int p, unsigned jobs = 1);

}  // namespace vgen

#endif
