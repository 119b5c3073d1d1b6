#include "cli/slopes_command.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/hecke_request.h"
#include "cli/level_report.h"
#include "cli/number_range.h"
#include "math/hecke/slopes.h"
#include "io/atomic_output.h"
#include "math/level/level_decomposition.h"
#include "plot/canvas.h"
#include "plot/slopes_view.h"
#include "series/prime_power.h"

namespace vgen {
namespace {

using Json = nlohmann::ordered_json;

// The slopes of one space, whole, old and new.
struct SpaceSlopes {
  int k = 0, m = 0;
  LevelDecomposition decomposition;
  std::vector<NewtonSlope> whole, old, fresh;
};

std::pair<int, int> weight_range(const std::string& text) {
  const auto dots = text.find("..");
  try {
    std::size_t used = 0;
    const int low = std::stoi(text.substr(0, dots), &used);
    if (used != (dots == std::string::npos ? text.size() : dots)) throw std::invalid_argument(text);
    if (dots == std::string::npos) return {low, low};
    const std::string rest = text.substr(dots + 2);
    const int high = std::stoi(rest, &used);
    if (used != rest.size()) throw std::invalid_argument(text);
    return {low, high};
  } catch (const std::logic_error&) {
    throw HeckeRequestError("--weights is K or K1..K2 (whole numbers), not " + text);
  }
}

SparseTPoly t() { return SparseTPoly{{1, 1}}; }

SpaceSlopes slopes_of(const LevelInputs& inputs, int q, int p, int k, int m, std::uint64_t check) {
  SpaceSlopes s;
  s.k = k, s.m = m;
  DecompositionOptions options;
  options.factor = false, options.whole = false;
  s.decomposition = level_decomposition(inputs, LevelOperator{}, k, m, check, options);
  s.whole = newton_slopes(s.decomposition.charpoly, t(), p);
  const OldForms& old = *s.decomposition.old;
  s.old = newton_slopes(old.charpoly, t(), p);
  if (old.new_charpoly) s.fresh = newton_slopes(*old.new_charpoly, t(), p);
  (void)q;
  return s;
}

std::optional<ImageFormat> picture_format(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
  if (extension == ".png") return ImageFormat::Png;
  if (extension == ".svg") return ImageFormat::Svg;
  if (extension == ".pdf") return ImageFormat::Pdf;
  return std::nullopt;
}

void write_picture(const std::vector<SpaceSlopes>& results, int q, int low, int high, const std::string& path) {
  SlopesPicture picture;
  picture.q = q, picture.from = low, picture.to = high;
  picture.caption = "U_T unnormalised (not divided by T); old: f(z), f(Tz) of level one";
  for (const SpaceSlopes& s : results)
    for (const auto* part : {&s.old, &s.fresh})
      for (const NewtonSlope& slope : *part) {
        if (slope.infinite) {
          picture.infinite += static_cast<std::size_t>(slope.multiplicity);
          continue;
        }
        picture.points.push_back({s.k, static_cast<double>(slope.numerator) / static_cast<double>(slope.denominator),
                                  slope.multiplicity, part == &s.fresh});
      }
  AtomicFile file(path);
  try {
    render_slopes(picture, *picture_format(path), 1200, 800, file.stream());
  } catch (const PlotError&) {
    release_font_caches();
    if (!file.stream()) file.commit();  // says why the stream failed
    throw;
  }
  release_font_caches();  // cairo's and fontconfig's, as the plot command does
  file.commit();
}

int slopes_run(const SlopesRequest& request, std::ostream& out) {
  const int p = checked_q(request.q);
  const int q = request.q;
  if (request.level != "T") throw HeckeRequestError("--level is T: the slopes of U_T on M_{k,m}(Gamma_0(T))");
  if (const auto why = level_space_refusal(q)) throw HeckeRequestError(*why);
  if (request.format != "text" && request.format != "json")
    throw HeckeRequestError("--format is text or json, not " + request.format);
  if (!request.plot.empty() && !picture_format(request.plot))
    throw HeckeRequestError("--plot FILE must end in .png, .svg or .pdf: " + request.plot);
  const auto [low, high] = weight_range(request.weights);
  if (low < 0 || high < low || high > most_level_weight)
    throw HeckeRequestError("--weights K1..K2 needs 0 <= K1 <= K2 <= " + std::to_string(most_level_weight));
  std::vector<std::pair<int, int>> spaces;
  std::uint64_t need = 0;
  for (int k = low; k <= high; ++k)
    for (int m = 0; m < q - 1; ++m)
      if (!level_basis(q, k, m).empty()) {
        spaces.push_back({k, m});
        need = std::max(need, level_decomposition_input_needed(q, LevelOperator{}, k, m, request.check));
      }
  const LevelInputs inputs = level_inputs(q, need, request.jobs, spaces.empty() ? -1 : spaces.back().first);
  // The largest spaces first, so that the threads finish together.
  std::vector<SpaceSlopes> results(spaces.size());
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    for (std::size_t i; (i = next++) < spaces.size();) {
      const std::size_t j = spaces.size() - 1 - i;
      try {
        results[j] = slopes_of(inputs, q, p, spaces[j].first, spaces[j].second, request.check);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failure_lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < request.jobs && t < spaces.size(); ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  if (!request.plot.empty()) write_picture(results, q, low, high, request.plot);

  if (request.format == "json") {
    Json j{{"format", "velkor-level-slopes/1"}, {"q", q}, {"p", p}, {"level", "T"}, {"operator", "U_T"},
           {"normalisation", atkin_normalisation}, {"weights", {low, high}}};
    Json& list = j["spaces"] = Json::array();
    for (const SpaceSlopes& s : results) {
      const OldForms& old = *s.decomposition.old;
      list.push_back({{"weight", s.k},
                      {"type", s.m},
                      {"dimension", s.decomposition.matrix.basis.size()},
                      {"dimension_formula", s.decomposition.dimension_formula},
                      {"level_one_dimension", old.level_one_dimension},
                      {"old_rank", old.rank},
                      {"old_divides", old.new_charpoly.has_value()},
                      {"slopes", slopes_json(s.whole)},
                      {"old_slopes", slopes_json(s.old)},
                      {"new_slopes", slopes_json(s.fresh)}});
    }
    out << j.dump(1) << "\n";
    return 0;
  }
  out << "T-adic slopes of U_T on M_{k,m}(Gamma_0(T)) for q = " << q << "; " << atkin_normalisation << "\n"
      << "old: the slopes of T_T on M_{k,m}(GL2) and infinity (the zero roots), one pair f(z), f(Tz) per form of "
         "level one; new: the rest\n";
  out << std::left << std::setw(5) << "k" << std::setw(3) << "m" << std::setw(5) << "dim" << std::setw(5) << "old"
      << std::setw(5) << "new" << "old slopes | new slopes\n";
  for (const SpaceSlopes& s : results) {
    const OldForms& old = *s.decomposition.old;
    const std::size_t dim = s.decomposition.matrix.basis.size(), old_dim = old.rank;
    out << std::left << std::setw(5) << s.k << std::setw(3) << s.m << std::setw(5) << dim << std::setw(5) << old_dim
        << std::setw(5) << (dim >= old_dim ? dim - old_dim : 0) << slopes_text(s.old, true) << " | "
        << (old.new_charpoly ? slopes_text(s.fresh, true) : "(the old part does not divide)")
        << (old.rank == 2 * old.level_one_dimension || s.k == 0 ? "" : "  [the old forms are dependent]")
        << (s.decomposition.dimension_formula == dim ? "" : "  [the dimension differs from its count]")
        << "\n";
  }
  return 0;
}

}  // namespace

CLI::App& SlopesCommand::declare(CLI::App& program) {
  CLI::App* x = program.add_subcommand(
      "slopes", "the T-adic slopes of U_T on M_{k,m}(Gamma_0(T)) for a range of weights, old and new, as a table or JSON");
  x->add_option("-q", request.q, "q, odd, " + supported_field_sizes())->required();
  x->add_option("--level", request.level, "T, the level (Gamma_0(T))")->type_name("LEVEL");
  x->add_option("--weights", request.weights,
                "the weights K1..K2 (or one K), 0 to " + std::to_string(most_level_weight) + "; every type m is taken")
      ->required()
      ->type_name("K1..K2");
  x->add_option("--format", request.format, "text (a table, the default) or json (docs/guide/level.md)")
      ->type_name("FORMAT");
  x->add_option("-j,--jobs", request.jobs, "spaces computed side by side, 1 to 1024 (default: 1)")
      ->check(whole_number("the number of jobs", 1, most_jobs));
  x->add_option("--check", request.check, "further powers of S through which the images are compared, 0 to 100 (default 2)")
      ->check(whole_number("the number of further powers", 0, 100));
  x->add_option("--plot", request.plot, "also draw the slopes against k into FILE (.png, .svg or .pdf)")
      ->type_name("FILE");
  return *x;
}

int SlopesCommand::run() const { return run_slopes(request, std::cout, std::cerr); }

int run_slopes(const SlopesRequest& request, std::ostream& out, std::ostream& err) {
  return run_guarded([&] { return slopes_run(request, out); }, err);
}

}  // namespace vgen
