#include "cli/series_pieces.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli/series_output.h"
#include "format/companion.h"
#include "io/atomic_output.h"
#include "math/forms/form_computation.h"
#include "math/forms/forms_transform.h"
#include "math/products/partial_products.h"
#include "math/products/sparse_polynomial.h"
#include "math/transform/graded_series.h"
#include "math/transform/transform_product.h"

namespace vgen {
namespace {

// read_piece holds q and p in a byte.
constexpr int kLargestPieceQ = 255;

std::optional<std::size_t> parse_count(const std::string& text) {
  const auto value = parse_decimal(text);
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

std::uint64_t switch_over(const SeriesInfo& info) { return form_transform_switch_over(info.kind, info.q, 1); }

std::string piece_name(std::size_t i, std::size_t k) { return std::to_string(i) + "/" + std::to_string(k); }

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PieceFileError("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The form a piece is computed for, as its payload carries it: fixed numbers, so that a
// piece names its form however FormKind is ordered.
std::uint64_t piece_label(FormKind kind) {
  switch (kind) {
    case FormKind::H: return 1;
    case FormKind::Inverse: return 2;
    case FormKind::Delta: return 3;
    case FormKind::Product:
    case FormKind::PartialFactor:
    case FormKind::PartialProduct:
    case FormKind::E:
    case FormKind::G:
    case FormKind::J:
    case FormKind::DeltaT:
    case FormKind::DeltaW:
    case FormKind::ET:
    case FormKind::Eigenform: break;
  }
  return 0;
}

std::string labelled_form(std::uint64_t label) {
  for (const FormKind kind : {FormKind::H, FormKind::Inverse, FormKind::Delta})
    if (piece_label(kind) == label) return std::string(kind_name(kind));
  return "no form (label " + std::to_string(label) + ")";
}

struct PieceFile {
  SeriesInfo info;
  ProductPiece piece;
};

PieceFile read_piece_file(const std::string& path) {
  PieceFile f;
  try {
    f.info = decode_companion(read_text(companion_path(path)));
  } catch (const SeriesInfoError& e) {
    throw PieceFileError(companion_path(path) + ": " + e.what());
  } catch (const PieceFileError&) {
    throw PieceFileError(path + " has no companion " + companion_path(path) + ": not a piece written by series --piece");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PieceFileError("cannot read " + path);
  try {
    f.piece = read_piece(in);
  } catch (const std::bad_alloc&) {
    throw;  // no fault of the file: the run says it is out of memory
  } catch (const std::exception& e) {
    throw PieceFileError(path + ": " + e.what());
  }
  if (in.peek() != std::ifstream::traits_type::eof()) throw PieceFileError(path + ": bytes after the piece");
  if (f.piece.q != f.info.q || f.piece.p != f.info.p || f.piece.last != f.info.precision)
    throw PieceFileError(path + ": the piece does not match its companion " + companion_path(path));
  if (f.piece.label != piece_label(f.info.kind))
    throw PieceFileError(path + ": the piece is one of " + labelled_form(f.piece.label) + ", its companion " +
                         companion_path(path) + " says " + std::string(kind_name(f.info.kind)));
  return f;
}

std::string describe(const SeriesInfo& info) {
  return std::string(kind_name(info.kind)) + " for q = " + std::to_string(info.q) + " through S^" +
         std::to_string(info.precision);
}

}  // namespace

PieceNumber parse_piece_request(const std::string& text, const SeriesInfo& info) {
  const std::size_t slash = text.find('/');
  const auto i = parse_count(text.substr(0, slash));
  const auto k = slash == std::string::npos ? std::nullopt : parse_count(text.substr(slash + 1));
  if (!i || !k || *k == 0 || *i == 0 || *i > *k)
    throw PieceRequestError("--piece wants i/k with 1 <= i <= k (pieces count from 1), not '" + text + "'");
  if (info.kind != FormKind::H && info.kind != FormKind::Inverse && info.kind != FormKind::Delta)
    throw PieceRequestError("only h, U^-1 and Delta are computed in pieces, not " + std::string(kind_name(info.kind)));
  if (info.q > kLargestPieceQ)
    throw PieceRequestError("pieces are for q <= " + std::to_string(kLargestPieceQ) + ", not q = " + std::to_string(info.q));
  if (info.precision < switch_over(info))
    throw PieceRequestError(std::string(kind_name(info.kind)) + " for q = " + std::to_string(info.q) +
                            " is computed in pieces from S^" + std::to_string(switch_over(info)) +
                            " on; below, compute it whole");
  std::size_t points = 0;
  try {
    points = evaluation_points(info.q, info.precision, kFormsBasis);
  } catch (const std::exception& e) {
    throw PieceRequestError(e.what());
  }
  const std::size_t largest = points & (~points + 1);
  if ((*k & (*k - 1)) != 0 || *k > largest)
    throw PieceRequestError("k must be a power of two from 1 to " + std::to_string(largest) + " for " +
                            describe(info) + ", not " + std::to_string(*k));
  return PieceNumber{*i, *k};
}

void write_series_piece(const std::string& path, const SeriesInfo& info, PieceNumber number, unsigned jobs) {
  const int q = info.q, p = info.p;
  const std::uint64_t last = info.precision;
  const SparsePolynomial u = product_function_up_to(q, last);
  const std::size_t group = number.i - 1;
  ProductPiece piece;
  try {
    switch (info.kind) {
      case FormKind::H: piece = h_tilde_piece(u, q, p, last, number.k, group, jobs); break;
      case FormKind::Inverse: piece = inverse_product_piece(u, q, p, last, number.k, group, jobs); break;
      case FormKind::Delta: piece = delta_tilde_piece(u, q, p, last, number.k, group, jobs); break;
      case FormKind::Product:
      case FormKind::PartialFactor:
      case FormKind::PartialProduct:
      case FormKind::E:
      case FormKind::G:
      case FormKind::J:
      case FormKind::DeltaT:
      case FormKind::DeltaW:
      case FormKind::ET:
      case FormKind::Eigenform: throw PieceRequestError("only h, U^-1 and Delta are computed in pieces");
    }
  } catch (const std::invalid_argument& e) {
    throw PieceRequestError(e.what());
  }
  piece.label = piece_label(info.kind);
  write_file_with_companion(path, &info, [&](std::ostream& out) { write_piece(out, piece); });
}

namespace {

// The piece files among the paths: a piece's companion goes with its piece (a glob such
// as h3.piece* names both) and is left out; a companion whose piece is not named is refused.
std::vector<std::string> pieces_named(const std::vector<std::string>& paths) {
  const std::set<std::string> named(paths.begin(), paths.end());
  std::vector<std::string> pieces;
  const std::string ending = companion_path("");
  for (const std::string& path : paths) {
    const bool companion = path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0;
    if (!companion) {
      pieces.push_back(path);
      continue;
    }
    const std::string piece = path.substr(0, path.size() - ending.size());
    if (!named.count(piece))
      throw PieceFileError(path + " is the companion of " + piece + ", not a piece: name " + piece + " itself");
  }
  return pieces;
}

}  // namespace

ComputedSeries combine_piece_files(const std::vector<std::string>& named, unsigned jobs, SeriesInfo& info) {
  const std::vector<std::string> paths = pieces_named(named);
  std::vector<ProductPiece> pieces;
  std::map<std::size_t, std::string> seen;  // group -> its file
  for (const std::string& path : paths) {
    PieceFile f = read_piece_file(path);
    if (pieces.empty()) {
      info.kind = f.info.kind;
      info.q = f.info.q;
      info.p = f.info.p;
      info.precision = f.info.precision;
    } else if (f.info.kind != info.kind || f.info.q != info.q || f.info.precision != info.precision ||
               f.piece.groups != pieces.front().groups) {
      throw PieceFileError(path + " is a piece of " + describe(f.info) + " in " + std::to_string(f.piece.groups) +
                           ", not of " + describe(info) + " in " + std::to_string(pieces.front().groups) + " (" +
                           paths.front() + ")");
    }
    const std::size_t k = f.piece.groups, i = f.piece.group + 1;
    const auto [at, fresh] = seen.emplace(f.piece.group, path);
    if (!fresh) throw PieceFileError("piece " + piece_name(i, k) + " given twice: " + at->second + " and " + path);
    pieces.push_back(std::move(f.piece));
  }
  if (pieces.empty()) throw PieceFileError("--combine needs the piece files");
  const std::size_t k = pieces.front().groups;
  for (std::size_t g = 0; g < k; ++g)
    if (!seen.count(g))
      throw PieceFileError("piece " + piece_name(g + 1, k) + " of " + describe(info) + " is missing");
  try {
    return ComputedSeries(combine_pieces(pieces, jobs));
  } catch (const std::invalid_argument& e) {
    throw PieceFileError(std::string("the pieces do not combine: ") + e.what());
  }
}

}  // namespace vgen
