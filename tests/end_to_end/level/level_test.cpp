// End to end: the built velkor-gen computes forms of level T (the generators and f(Tz)),
// checks them, applies U_T and T_P with --level T, and reports the matrices on
// M_{k,m}(Gamma_0(T)); each case is the arguments, the exit code, and the expected standard
// output (exactly) or a piece of it, or a piece of standard error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "velkor_gen.h"

namespace {

using test_files::ScratchFolder;
using test_run::words;

struct Case {
  std::string line;  // the arguments, split at spaces
  int status;
  std::string out;   // exact standard output, or with `piece` a piece of it
  std::string err;   // a piece of standard error; empty: standard error must be empty
  bool piece = false;
};

void run_cases(const std::vector<Case>& cases, const ScratchFolder& folder) {
  for (const Case& c : cases) {
    const auto run = test_run::velkor_gen(folder, words(c.line));
    EXPECT_EQ(run.status, c.status) << c.line << ": " << run.err;
    if (c.piece) {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << c.line << ": " << run.out;
    } else {
      EXPECT_EQ(run.out, c.out) << c.line;
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.line;
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.line << ": " << run.err;
    }
  }
}

TEST(LevelSeries, TheGeneratorsAndFAtTzInTheFormats) {
  const ScratchFolder folder;
  run_cases(
      {
          {"series Delta_T -q 3 --to 7", 0, "Anzahl = 5\n\nS^1\n1\n\nS^3\n2\n\nS^4\n2 T\n\nS^6\nT^3\n\nS^7\n1 + T^4\n\n", ""},
          {"series DeltaW -q 3 --to 4", 0, "Anzahl = 4\n\nS^0\n1\n\nS^1\nT\n\nS^3\n2 T^3\n\nS^4\n2 T^4\n\n", ""},
          {"series g -q 3 --at-Tz --to 4", 0, "Anzahl = 3\n\nS^0\n1\n\nS^3\nT + 2 T^3\n\nS^4\nT^2 + 2 T^4\n\n", ""},
          {"series E_T -q 3 --to 4 --format csv", 0,
           "# velkor-csv/1 name=EToveru_3 kind=E_T q=3 p=3 normalisation=tilde variable=S precision=4\n"
           "n,e,c\n0,0,1\n1,1,2\n2,0,1\n2,2,1\n3,3,2\n4,0,1\n4,4,1\n",
           ""},
          {"series E_T -q 3 --to 4 --format sage", 0, "EToveru_3", "", true},
          {"series E_T -q 3 --to 4 --format gp", 0, "EToveru_3", "", true},
          {"series E_T -q 3 --to 4 --format magma", 0, "EToveru_3", "", true},
          {"series h -q 3 --at-Tz --to 4 --format gp", 0, "f(Tz), a form for Gamma_0(T), for f = h~", "", true},
          {"series E_T -q 3 --to 4 --normalisation classical --format json", 0, "\"kind\": \"E_T\"", "", true},
          {"series U --at-Tz -q 3 --to 4", 2, "", "--at-Tz takes g, h, Delta or E"},
          {"series j --at-Tz -q 3 --to 4", 2, "", "not j"},
          {"series Delta_T -q 3 --to 20 --piece 1/2 -o piece", 2, "", "only h, U^-1 and Delta"},
      },
      folder);
}

TEST(LevelSeries, CheckProvesTheFilesAndTheirCompanionsSayLevelT) {
  const ScratchFolder folder;
  for (const std::string kind : {"Delta_T", "Delta_W", "E_T"}) {
    ASSERT_EQ(test_run::velkor_gen(folder, words("series " + kind + " -q 5 --to 120 -o " + kind)).status, 0);
    const auto checked = test_run::velkor_gen(folder, words("check " + kind));
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("ok"), std::string::npos) << checked.out;
  }
  ASSERT_EQ(test_run::velkor_gen(folder, words("series h -q 3 --at-Tz --to 150 -o hT")).status, 0);
  const auto checked = test_run::velkor_gen(folder, words("check hT"));
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("h(Tz) = -u(Tz) h~(S(Tz))"), std::string::npos) << checked.out;
  const auto companion = nlohmann::json::parse(*folder.read("hT.meta.json"));
  EXPECT_EQ(companion.at("level"), "T");
  EXPECT_EQ(companion.at("at_Tz"), true);
  EXPECT_EQ(companion.at("weight"), 4);
  EXPECT_EQ(companion.at("type"), 1);
  const auto delta_t = nlohmann::json::parse(*folder.read("Delta_T.meta.json"));
  EXPECT_EQ(delta_t.at("weight"), 4);
  EXPECT_FALSE(delta_t.contains("at_Tz"));
  // The level-one companions stay as they were.
  ASSERT_EQ(test_run::velkor_gen(folder, words("series h -q 3 --to 20 -o h")).status, 0);
  EXPECT_FALSE(nlohmann::json::parse(*folder.read("h.meta.json")).contains("level"));
  // U_T on the file of h(Tz): 0, since the q translates of h(z+b) add up to q h = 0.
  run_cases({{"hecke hT -P T --level T --eigen", 0, "U_T h = lambda h through S^50, lambda = 0\n", ""},
             {"hecke hT -P T --eigen", 2, "", "is a form for Gamma_0(T): give --level T"}},
            folder);
}

TEST(LevelHecke, UTAndTPOnFormsOfLevelT) {
  const ScratchFolder folder;
  run_cases(
      {
          {"hecke Delta_T -q 3 -P T --level T --to 30 --eigen", 0,
           "U_T Delta_T = lambda Delta_T through S^30, lambda = T^2 = P^2\n", ""},
          {"hecke E_T -q 5 -P T --level T --to 20 --eigen", 0, "U_T E_T = lambda E_T through S^20, lambda = T = P\n", ""},
          {"hecke E_T -q 3 -P T^2+1 --level T --to 20 --eigen", 0,
           "T_(T^2 + 1) E_T = lambda E_T through S^20, lambda = T^2 + 1 = P\n", ""},
          {"hecke E_T -q 3 -P T --level T --to 2", 0, "Anzahl = 3\n\nS^0\nT\n\nS^1\n2 T^2\n\nS^2\nT + T^3\n\n", ""},
          {"hecke Delta_T -q 3 -P T --to 5", 2, "", "give --level T"},
          {"hecke Delta_T -q 3 -P T --level 2 --to 5", 2, "", "--level is 1"},
          {"hecke --help", 0, "u^(q(N-1)+1) gives U_T f through u^N", "", true},
      },
      folder);
}

TEST(LevelMatrix, ReportsUTWithItsOldAndNewParts) {
  const ScratchFolder folder;
  run_cases(
      {
          {"hecke-matrix --level T -q 3 -k 6 -m 0 -P T", 0,
           "factorisation over F_3[T]: (X) (X + 2 T^3) (X + T^3) (X + 2 T^6)\n", "", true},
          {"hecke-matrix --level T -q 3 -k 6 -m 0 -P T", 0, "new factorisation: (X + 2 T^3) (X + T^3)\n", "", true},
          {"hecke-matrix --level T -q 3 -k 6 -m 0 -P T", 0, "normalisation: U_T f(z) = sum_{b in F_q} f((z+b)/T)", "",
           true},
          {"hecke-matrix --level T -q 3 -k 14 -m 0 -P T", 0, "new factorisation: (X + 2 T^7)^2 (X + T^7)^2\n", "", true},
          {"hecke-matrix --level T -q 3 -k 8 -m 1 -P T+1", 0, "T_(T + 1) on M_{8,1}(Gamma_0(T)) for q = 3\n", "", true},
          {"hecke-matrix --level T -q 3 -k 7 -m 0 -P T", 0, "= 0\n", "", true},
          {"hecke-matrix --level T -q 5 -k 12 -m 2 -P T", 0,
           "\ndimension without the structure theorem: 3: a non-zero form of the space has order at most k at infinity",
           "", true},
          {"hecke-matrix --level T -q 4 -k 6 -m 0 -P T", 2, "", "for even q the structure of the forms for Gamma_0(T) is not proven (Dalal and Kumar, Theorem 4.4, assume q odd)"},
          {"hecke-matrix --level T -q 3 -k 402 -m 0 -P T", 2, "", "with --level T the weight goes to 400"},
          {"hecke-matrix --level X -q 3 -k 6 -m 0 -P T", 2, "", "--level is 1"},
          {"hecke-matrix --level T -q 3 -k 14 -m 0 -P T --no-factorisation --slopes", 0, "new slopes: 7 (multiplicity 4)\n",
           "", true},
          {"hecke-matrix --level T -q 3 -k 14 -m 0 -P T --eigenforms", 2, "", "--eigenforms and --to are for level one"},
      },
      folder);
  const auto run = test_run::velkor_gen(folder, words("hecke-matrix --level T -q 5 -k 12 -m 2 -P T --format json"));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j.at("format"), "velkor-level-matrix/1");
  EXPECT_EQ(j.at("operator"), "U_T");
  EXPECT_EQ(j.at("dimension"), j.at("dimension_formula"));
  EXPECT_EQ(j.at("dimension"), j.at("dimension_bound"));
  EXPECT_EQ(j.at("basis").size(), j.at("dimension").get<std::size_t>());
  EXPECT_EQ(j.at("old").at("rank"), 2 * j.at("old").at("level_one_dimension").get<int>());
  EXPECT_EQ(j.at("characteristic_polynomial").size(), j.at("dimension").get<std::size_t>() + 1);
  EXPECT_FALSE(j.at("new").is_null());
}

}  // namespace

namespace {

TEST(LevelSlopes, TableJsonPictureAndRefusals) {
  const ScratchFolder folder;
  run_cases(
      {
          {"slopes -q 3 --level T --weights 14", 0, "14   0  8    4    4    2, 14, infinity (x2) | 7 (x4)\n", "", true},
          {"slopes -q 3 --level T --weights 14", 0, "14   1  7    4    3    1, 5, infinity (x2) | 7 (x3)\n", "", true},
          {"slopes -q 3 --level T --weights 0..2", 0, "0    0  1    1    0    infinity | -\n", "", true},
          {"slopes -q 4 --level T --weights 0..10", 2, "", "for even q"},
          {"slopes -q 3 --level T --weights 10..2", 2, "", "--weights K1..K2 needs"},
          {"slopes -q 3 --level T --weights ten", 2, "", "--weights is K or K1..K2"},
          {"slopes -q 3 --level 1 --weights 2", 2, "", "--level is T"},
          {"slopes -q 3 --level T --weights 2 --plot s.gif", 2, "", "must end in .png, .svg or .pdf"},
      },
      folder);
  // The JSON for q = 3 and q = 5: the dimensions add up, and every new slope observed is k/2
  // (the new eigenvalues are +-T^(k/2), as for k <= 14 in the literature's tables).
  for (const char* line : {"slopes -q 3 --level T --weights 0..40 --format json --plot s.svg -j 2",
                           "slopes -q 5 --level T --weights 0..30 --format json"}) {
    const auto run = test_run::velkor_gen(folder, words(line));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j.at("format"), "velkor-level-slopes/1");
    for (const auto& space : j.at("spaces")) {
      const int k = space.at("weight");
      int count = 0;
      for (const char* part : {"old_slopes", "new_slopes"})
        for (const auto& s : space.at(part)) count += s.at("multiplicity").get<int>();
      EXPECT_EQ(count, space.at("dimension").get<int>()) << line << " k = " << k;
      for (const auto& s : space.at("new_slopes")) {
        EXPECT_EQ(2 * s.at("numerator").get<int>(), k * s.at("denominator").get<int>()) << line << " k = " << k;
      }
    }
  }
  const auto svg = folder.read("s.svg");
  ASSERT_TRUE(svg.has_value());
  EXPECT_NE(svg->find("<svg"), std::string::npos);
}

}  // namespace

namespace {

// PARI/GP reads the three generators' exports and finds their relation through S^60 for
// q = 5: Delta_T Delta_W - S (E_T/u)^4 is 0 with precision S^61. Skipped without gp.
TEST(LevelSeries, GPFindsTheRelationOfTheGenerators) {
  const auto gp = test_run::find_program("gp");
  if (!gp) GTEST_SKIP() << "no gp";
  const ScratchFolder folder;
  for (const std::string kind : {"Delta_T", "Delta_W", "E_T"})
    ASSERT_EQ(test_run::velkor_gen(folder, words("series " + kind + " -q 5 --to 60 --format gp -o " + kind + ".gp")).status, 0);
  const std::string script =
      "read(\"Delta_T.gp\"); read(\"Delta_W.gp\"); read(\"E_T.gp\");\n"
      "d = DeltaT_5 * DeltaW_5 - variable(DeltaT_5) * EToveru_5^4;\n"
      "print(d == 0, \" \", serprec(d, variable(d)));\n";
  test_run::RunOptions options = test_run::patient();
  options.arguments = {"-q", "-f"};
  const auto run = test_run::run_program(*gp, folder.path(), script, options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1 61\n") << run.err;
}

}  // namespace
