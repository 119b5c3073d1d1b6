// End to end: the built velkor-gen runs `hecke` and `hecke-matrix` in a scratch folder
// holding catalogue files it wrote itself; each case is the arguments, the exit code,
// and the expected standard output (exactly) or a piece of standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor_gen.h"

namespace {

using test_files::ScratchFolder;

using Outcome = test_run::RunResult;

// The program with arguments in `dir`, standard input empty; address space limited to
// `memory_limit` bytes when it is not 0.
Outcome run_generator(const std::vector<std::string>& args, const ScratchFolder& dir,
                      unsigned long long memory_limit = 0) {
  test_run::RunOptions options = test_run::patient();
  if (memory_limit != 0) options.address_space_limit = memory_limit;
  return test_run::velkor_gen(dir, args, options);
}

class HeckeCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    const Outcome made = run_generator({"--quiet", "-f", "h_3", "-f", "Delta~_3", "-f", "U^-1_3", "-f", "Delta~_2", "."}, *folder_);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static ScratchFolder* folder_;
};

ScratchFolder* HeckeCommand::folder_ = nullptr;

const char* const kTOnH3To5 =
    "Anzahl = 5\n\nS^0\nT\n\nS^2\nT\n\nS^3\nT^2 + 2 T^4\n\nS^4\nT\n\nS^5\n2 T^2 + T^4\n\n";

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;  // exact standard output
  std::string err;  // a piece of standard error; empty: standard error must be empty
};

void run_cases(const std::vector<Case>& cases, const ScratchFolder& folder) {
  for (const Case& c : cases) {
    const Outcome run = run_generator(c.args, folder);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(run.status, c.status) << joined << run.err;
    EXPECT_EQ(run.out, c.out) << joined;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << joined;
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << joined << ": " << run.err;
    }
  }
}

TEST_F(HeckeCommand, AppliesTPAndTellsEigenforms) {
  const std::vector<Case> cases = {
      {{"hecke", "-P", "T", "h_3", "--to", "5"}, 0, kTOnH3To5, ""},
      {{"hecke", "-P", "T", "h", "-q", "3", "--to", "5"}, 0, kTOnH3To5, ""},
      {{"hecke", "-P", "T^2+1", "h_3", "--eigen"}, 0,
       "T_(T^2 + 1) h = lambda h through S^81, lambda = T^2 + 1 = P\n", ""},
      {{"hecke", "-P", "T^2 + 1", "Delta~_3", "--eigen"}, 0,
       "T_(T^2 + 1) Delta = lambda Delta through S^242, lambda = T^4 + 2 T^2 + 1 = P^2\n", ""},
      {{"hecke", "-P", "T", "Delta~_2", "--eigen"}, 0, "T_(T) Delta = lambda Delta through S^512, lambda = T = P\n", ""},
      {{"hecke", "-P", "T^3 + 2 T + 1", "h", "-q", "3", "--to", "4", "--eigen"}, 0,
       "T_(T^3 + 2 T + 1) h = lambda h through S^4, lambda = T^3 + 2 T + 1 = P\n", ""},
      {{"hecke", "-P", "T^2+1", "U^-1_3", "--weight", "4", "--type", "1", "--to", "3", "--eigen"}, 0,
       "not an eigenform: T_(T^2 + 1) f differs from lambda f at S^2 (lambda = T^2 + 1 from S^0)\n", ""},
  };
  run_cases(cases, *folder_);
}

TEST_F(HeckeCommand, RefusesWithAReason) {
  const std::vector<Case> cases = {
      {{"hecke", "-P", "T^2+2", "h_3"}, 2, "", "P is not irreducible over F_3"},
      {{"hecke", "-P", "2 T + 1", "h_3"}, 2, "", "P must be monic"},
      {{"hecke", "-P", "1", "h_3"}, 2, "", "degree at least 1"},
      {{"hecke", "-P", "T + x", "h_3"}, 2, "", "not a polynomial in T"},
      {{"hecke", "-P", "T", "missing_file"}, 2, "", "missing_file"},
      {{"hecke", "-P", "T", "U^-1_3"}, 2, "", "give --weight K and --type M"},
      {{"hecke", "-P", "T", "h_3", "--weight", "6"}, 2, "", "has weight 4, not 6"},
      {{"hecke", "-P", "T", "h_3", "--to", "300"}, 2, "", "needs the input through S^900; h_3 is exact through S^729"},
      {{"hecke", "-P", "T", "h", "-q", "3"}, 2, "", "--to N"},
      {{"hecke", "-P", "T", "j", "-q", "3", "--to", "2"}, 2, "", "pole"},
      {{"hecke", "-P", "T", "h_3", "-q", "3", "--to", "2"}, 2, "", "SOURCE names a form"},
      {{"hecke", "-P", "T", "h", "-q", "6", "--to", "2"}, 2, "", "prime power"},
      {{"hecke", "-P", "T + 4", "h", "-q", "9", "--to", "1"}, 2, "", "outside F_3"},
      {{"hecke", "-P", "T^2 + T + 1", "h", "-q", "4", "--to", "1"}, 2, "", "not irreducible over F_4"},
      {{"hecke", "-P", "T", "h_3", "--format", "velkor"}, 2, "", "name it with -o"},
      {{"hecke", "-P", "T", "h_3", "--format", "pdf"}, 2, "", "--format must be one of"},
      {{"hecke", "-P", "T", "h_3", "-o", "no/such/folder/out", "--format", "text"}, 1, "", "no/such/folder"},
      {{"hecke", "-P", "T", "h_3", "-o", "no/such/folder/out"}, 1, "", "no/such/folder"},
      {{"hecke", "h_3"}, 2, "", "-P is required"},
      {{"hecke", "-P", "T", "h_3", "--name", "Th"}, 2, "", "--name names the series in an export"},
      {{"hecke", "-P", "T", "h_3", "--format", "gp", "--name", "T"}, 2, "", "reserve that word"},
      {{"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T^2"}, 2, "", "not irreducible over F_3"},
      {{"hecke-matrix", "-q", "3", "-k", "-2", "-m", "1", "-P", "T"}, 2, "", "-k: the weight must be a whole number from 0 to 1000, not -2"},
      {{"hecke-matrix", "-q", "3", "-k", "2147483647", "-m", "1", "-P", "T"}, 2, "", "-k: the weight must be a whole number from 0 to 1000, not 2147483647"},
      {{"hecke-matrix", "-q", "3", "-k", "100000", "-m", "1", "-P", "T"}, 2, "", "from 0 to 1000, not 100000"},
      {{"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--check", "100000"}, 2, "", "--check: the number of further powers must be a whole number from 0 to 100, not 100000"},
      {{"hecke", "-P", "T", "h", "-q", "-3", "--to", "2"}, 2, "", "q <= 2^30, not -3"},
      {{"hecke", "-P", "T", "h", "-q", "3", "--to", "3000000"}, 2, "", "--to: the last power must be a whole number from 0 to 1048576, not 3000000"},
      {{"hecke", "-P", "T", "U^-1_3", "--weight", "-1", "--type", "1"}, 2, "", "--weight: the weight must be a whole number from 0 to 1048576, not -1"},
      {{"hecke-matrix", "-q", "12", "-k", "22", "-m", "1", "-P", "T"}, 2, "", "prime power"},
      {{"hecke-matrix", "-q", "3", "-k", "22", "-P", "T"}, 2, "", "-m is required"},
  };
  run_cases(cases, *folder_);
}

// A companion that contradicts its file (an extent beyond the file's end, another q,
// another kind) is refused before T_P is applied: no result claims what the input lacks.
TEST(HeckeInput, RefusesACompanionItsFileContradicts) {
  const test_files::ScratchFolder folder;
  const auto copies = test_run::write_relabelled_copies(folder);
  ASSERT_EQ(copies.size(), 3u);
  ASSERT_EQ(test_run::velkor_gen(folder, test_run::words("hecke -P T F -o fine")).status, 0);
  for (const auto& c : copies) {
    const test_run::RunResult r = test_run::velkor_gen(folder, {"hecke", "-P", "T", c.file, "-o", "out"});
    EXPECT_EQ(r.status, 2) << c.file << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(folder.read("out")) << c.file;
  }
}

// An exported image is named by its operator as well as its form, so that it does not
// replace the form loaded beside it; or by --name.
TEST_F(HeckeCommand, ExportsNameTheOperator) {
  const Outcome csv = run_generator({"hecke", "-P", "T^2 + 1", "h_3", "--to", "3", "--format", "csv"}, *folder_);
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.rfind("# velkor-csv/1 name=T_T2p1_htilde_3 kind=h q=3 p=3 normalisation=tilde variable=S "
                          "precision=3 hecke=T_(T^2+1)\nn,e,c\n",
                          0),
            0u)
      << csv.out;
  const Outcome gp = run_generator({"hecke", "-P", "T", "h_3", "--to", "3", "--format", "gp", "--name", "Th3"}, *folder_);
  ASSERT_EQ(gp.status, 0) << gp.err;
  EXPECT_NE(gp.out.find("\nTh3 = Ser(velkor_c, velkor_S, 4);\n"), std::string::npos) << gp.out;
}

TEST_F(HeckeCommand, WritesTextIntoAFile) {
  const Outcome run = run_generator({"hecke", "-P", "T", "h_3", "--to", "5", "-o", "Th_3.txt", "--format", "text"}, *folder_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folder_->read("Th_3.txt"), std::optional<std::string>(kTOnH3To5));
  EXPECT_FALSE(folder_->read("Th_3.txt.meta.json").has_value());
}

TEST_F(HeckeCommand, WritesTheSeriesLayoutWithACompanion) {
  const Outcome run = run_generator({"hecke", "-P", "T", "h_3", "--to", "5", "-o", "Th_3"}, *folder_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const auto companion = folder_->read("Th_3.meta.json");
  ASSERT_TRUE(companion.has_value());
  EXPECT_NE(companion->find("\"precision\": 5"), std::string::npos) << *companion;
  EXPECT_NE(companion->find("hecke -P T h_3"), std::string::npos) << *companion;
  // Read back through the companion: T_T (T h~) = T^2 h~.
  const Outcome again = run_generator({"hecke", "-P", "T", "Th_3", "--eigen"}, *folder_);
  EXPECT_EQ(again.out, "T_(T) h = lambda h through S^1, lambda = T = P\n") << again.err;
  // The companion says it is an image, so check does not hold T h~ to the identities of h~.
  EXPECT_NE(companion->find("\"hecke_operator\": \"T_(T)\""), std::string::npos) << *companion;
  const Outcome checked = run_generator({"check", "Th_3"}, *folder_);
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out, "layout only  Th_3  5 terms, the image under T_(T) of h: no identity to check\n");
  EXPECT_EQ(run_generator({"check", "--layout-only", "Th_3"}, *folder_).status, 0);
  // Exported, and written in an export format at once, its header says as much as check does.
  const Outcome exported = run_generator({"export", "Th_3", "--format", "gp"}, *folder_);
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.err.find("warning: Th_3: properties and identity not checked"), std::string::npos) << exported.err;
  const Outcome direct = run_generator({"hecke", "-P", "T", "h_3", "--to", "5", "--format", "gp"}, *folder_);
  EXPECT_EQ(direct.status, 0) << direct.err;
  for (const Outcome* header : {&exported, &direct}) {
    EXPECT_NE(header->out.find("of its velkor-format file proves its layout alone (it answers \"layout only\""),
              std::string::npos) << header->out;
    EXPECT_EQ(header->out.find("verifies a velkor-format copy"), std::string::npos) << header->out;
  }
}

// A file read straight into the dense rows gives the bytes of the same form computed for the
// command: T past the raised foot of the split (700 outputs), T^2 + 1 over two levels.
TEST_F(HeckeCommand, AFileAndTheComputedFormGiveTheSameImage) {
  const Outcome made = run_generator({"series", "h", "-q", "3", "--to", "2200", "-o", "h2200"}, *folder_);
  ASSERT_EQ(made.status, 0) << made.err;
  struct Case { std::string prime, to; };
  for (const Case& c : {Case{"T", "700"}, Case{"T^2+1", "240"}}) {
    const Outcome from_file = run_generator({"hecke", "-P", c.prime, "h2200", "--to", c.to, "-o", "from_file"}, *folder_);
    const Outcome computed = run_generator({"hecke", "-P", c.prime, "h", "-q", "3", "--to", c.to, "-o", "computed"}, *folder_);
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    ASSERT_EQ(computed.status, 0) << computed.err;
    const auto bytes = folder_->read("from_file");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(bytes->size(), 10000u) << c.prime;
    EXPECT_EQ(bytes, folder_->read("computed")) << c.prime;
  }
}

// M_{22,1} with its published characteristic polynomial; weight 0, the constants, on
// which T_P is 1 = P^0 (a coefficient 1 or a monomial 1 is not printed beside the other).
TEST_F(HeckeCommand, MatrixOnM22Type1WithItsPublishedCharacteristicPolynomial) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T"},
       "T_(T) on M_{22,1} for q = 3\n"
       "basis: g^9 h, g^5 h^3, g h^5\n"
       "images identified by their coefficients through u^5 (S^2), compared through u^9 (S^4); "
       "g and h~ taken through S^12\n"
       "T_(T)(g^9 h) = T g^9 h + (T^22 + 2 T^4) g^5 h^3 + (2 T^25 + T^7) g h^5\n"
       "T_(T)(g^5 h^3) = T^7 g^5 h^3 + (2 T^16 + T^14 + T^10 + 2 T^8) g h^5\n"
       "T_(T)(g h^5) = 2 T^4 g^5 h^3 + (2 T^7 + 2 T^5) g h^5\n"
       "characteristic polynomial: X^3 + (T^5 + 2 T) X^2 + (2 T^20 + T^18 + T^12 + 2 T^6) X + "
       "T^21 + 2 T^19 + 2 T^13\n"
       "factorisation over F_3[T]: (X + 2 T) (X^2 + T^5 X + 2 T^20 + T^18 + T^12)\n"
       "eigenvalues in F_3[T]: T = P\n"},
      {{"hecke-matrix", "-q", "3", "-k", "0", "-m", "0", "-P", "T"},
       "T_(T) on M_{0,0} for q = 3\n"
       "basis: 1\n"
       "images identified by their coefficients through u^0 (S^0), compared through u^4 (S^2); "
       "g and h~ taken through S^5\n"
       "T_(T)(1) = 1\n"
       "characteristic polynomial: X + 2\n"
       "factorisation over F_3[T]: (X + 2)\n"
       "eigenvalues in F_3[T]: 1 = P^0\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = run_generator(c.args, *folder_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  const Outcome m24 = run_generator({"hecke-matrix", "-q", "3", "-k", "24", "-m", "1", "-P", "T^2+1"}, *folder_);
  EXPECT_NE(m24.out.find("eigenvalues in F_3[T]: T^2 + 1 = P, T^6 + 1 = P^3, "
                         "T^14 + T^12 + 2 T^8 + 2 T^6 + T^2 + 1 = P^7\n"),
            std::string::npos)
      << m24.out;
}

// --slopes: the P-adic valuations of the eigenvalues; --format json: the whole report,
// parsed back (docs/guide/hecke.md has the schema).
TEST_F(HeckeCommand, MatrixSlopesAsTextAndJson) {
  const Outcome m22 = run_generator({"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--slopes"}, *folder_);
  EXPECT_EQ(m22.status, 0) << m22.err;
  EXPECT_NE(m22.out.find("eigenvalues in F_3[T]: T = P\n"
                         "slopes of the eigenvalues (T-adic valuations, Newton polygon): 1, 5, 7\n"),
            std::string::npos)
      << m22.out;
  const Outcome m30 = run_generator({"hecke-matrix", "-q", "2", "-k", "30", "-m", "0", "-P", "T", "--slopes"}, *folder_);
  EXPECT_NE(m30.out.find("(T-adic valuations, Newton polygon): 1, 2, 3, 6, 7 (multiplicity 5), 14, 30\n"),
            std::string::npos)
      << m30.out;
  const Outcome m24 = run_generator(
      {"hecke-matrix", "-q", "3", "-k", "24", "-m", "1", "-P", "T^2+1", "--slopes", "--format", "json"}, *folder_);
  ASSERT_EQ(m24.status, 0) << m24.err;
  const auto report = nlohmann::json::parse(m24.out);
  EXPECT_EQ(report["format"], "velkor-hecke-matrix/1");
  EXPECT_EQ(report["P"], "T^2 + 1");
  EXPECT_EQ(report["weight"], 24);
  EXPECT_EQ(report["basis"], (nlohmann::json{"g^10 h", "g^6 h^3", "g^2 h^5"}));
  EXPECT_EQ(report["matrix"].size(), 3u);
  EXPECT_EQ(report["characteristic_polynomial"].size(), 4u);
  EXPECT_EQ(report["characteristic_polynomial"].back(), "1");
  std::vector<int> powers, slopes;
  for (const auto& e : report["eigenvalues"]) powers.push_back(e["power_of_P"]);
  for (const auto& s : report["slopes"]) {
    EXPECT_EQ(s["denominator"], 1);
    EXPECT_EQ(s["multiplicity"], 1);
    slopes.push_back(s["numerator"]);
  }
  EXPECT_EQ(powers, (std::vector<int>{1, 3, 7}));
  EXPECT_EQ(slopes, (std::vector<int>{1, 3, 7}));
  ASSERT_EQ(report["factors"].size(), 3u);
  EXPECT_EQ(report["factors"][0]["slopes"][0]["valuation"], "1");
  const Outcome text = run_generator({"hecke-matrix", "-q", "3", "-k", "24", "-m", "1", "-P", "T^2+1", "--slopes"}, *folder_);
  EXPECT_NE(text.out.find("((T^2 + 1)-adic valuations, Newton polygon): 1, 3, 7\n"), std::string::npos) << text.out;
  const Outcome empty = run_generator({"hecke-matrix", "-q", "3", "-k", "7", "-m", "1", "-P", "T", "--format", "json"}, *folder_);
  EXPECT_EQ(nlohmann::json::parse(empty.out)["basis"], nlohmann::json::array());
  // Without the factorisation: the characteristic polynomial and the slopes alone.
  const Outcome bare = run_generator(
      {"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--slopes", "--no-factorisation"}, *folder_);
  EXPECT_NE(bare.out.find("X + T^21 + 2 T^19 + 2 T^13\nslopes of the eigenvalues (T-adic valuations, Newton polygon): 1, 5, 7\n"),
            std::string::npos)
      << bare.out;
  EXPECT_EQ(bare.out.find("factorisation"), std::string::npos) << bare.out;
  const Outcome refused = run_generator(
      {"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--eigenforms", "--no-factorisation"}, *folder_);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "velkor-gen: --eigenforms needs the factorisation: leave out --no-factorisation\n");
  const Outcome bad = run_generator({"hecke-matrix", "-q", "3", "-k", "7", "-m", "1", "-P", "T", "--format", "xml"}, *folder_);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "velkor-gen: --format must be text or json, not xml\n");
  EXPECT_EQ(bad.out, "");
}

// --eigenforms: the published eigenvector of M_{22,1}, the one over the field of the
// quadratic factor, and with --to the expansion of the first, as text and JSON.
TEST_F(HeckeCommand, MatrixEigenformsAsTextAndJson) {
  const std::vector<std::string> args{"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--eigenforms", "--to", "2"};
  const Outcome text = run_generator(args, *folder_);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("eigenforms (coordinates coprime in F_3[T], the first monic):\n"
                          "  eigenvalue T: g^9 h + (T^9 + 2 T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5\n"
                          "    its expansion u^1 F(S), the non-zero coefficients of F through S^2:\n"
                          "    S^0: 2\n    S^1: 2 T^9 + T^3\n    S^2: 2 T^18 + T^12 + T^10 + 2 T^4 + 2\n"
                          "  eigenvalue theta, a root of X^2 + T^5 X + 2 T^20 + T^18 + T^12: "
                          "(2 theta + T^7 + 2 T^5) g^5 h^3 + (T^3 theta + T^16 + 2 T^14 + T^10 + T^8) g h^5\n"),
            std::string::npos)
      << text.out;
  std::vector<std::string> with_json = args;
  with_json.insert(with_json.end(), {"--format", "json"});
  const auto report = nlohmann::json::parse(run_generator(with_json, *folder_).out);
  ASSERT_EQ(report["eigenforms"].size(), 2u);
  const auto& linear = report["eigenforms"][0];
  EXPECT_EQ(linear["factor"], "X + 2 T");
  EXPECT_EQ(linear["vectors"][0]["coordinates"], (nlohmann::json{"1", "T^9 + 2 T^3", "T^18 + T^12 + T^6"}));
  EXPECT_EQ(linear["vectors"][0]["expansion"][1], (nlohmann::json{{"S", 1}, {"coefficient", "2 T^9 + T^3"}}));
  const auto& quadratic = report["eigenforms"][1];
  EXPECT_EQ(quadratic["root"], "theta");
  EXPECT_EQ(quadratic["vectors"][0]["coordinates"][1], (nlohmann::json{"T^7 + 2 T^5", "2"}));
  const Outcome alone = run_generator({"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--to", "2"}, *folder_);
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err, "velkor-gen: --to gives the expansions of the eigenforms: add --eigenforms\n");
}

// --eigenform-output: the eigenform of M_{22,1} written through S^30 as a series file,
// its companion naming weight, type, operator and eigenvalue; `hecke --eigen` confirms it
// for two P, check proves T_P f = lambda f for its own P and the combination (and that its
// image is only a layout); a Sage copy defines its own name.
TEST_F(HeckeCommand, MatrixEigenformsWrittenAsSeriesFiles) {
  ScratchFolder folder;
  const std::vector<std::string> args{"hecke-matrix", "-q", "3",           "-k", "22", "-m", "1", "-P",
                                      "T",            "--eigenforms", "--to", "30", "--eigenform-output", "ef"};
  const Outcome written = run_generator(args, folder);
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_NE(written.out.find("    written to ef.1 (velkor)\n  eigenvalue theta"), std::string::npos) << written.out;
  EXPECT_FALSE(folder.read("ef.2").has_value());  // the quadratic factor's eigenvalue is not in F_3[T]
  const auto companion = nlohmann::json::parse(folder.read("ef.1.meta.json").value_or("null"));
  EXPECT_EQ(companion["kind"], "eigenform");
  EXPECT_EQ(companion["level"], "1");
  EXPECT_EQ(companion["weight"], 22);
  EXPECT_EQ(companion["type"], 1);
  EXPECT_EQ(companion["precision"], 30);
  EXPECT_EQ(companion["eigenform"],
            (nlohmann::json{{"operator", "T_(T)"},
                            {"eigenvalue", "T"},
                            {"combination", "g^9 h + (T^9 + 2 T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5"}}));
  const Outcome at_t = run_generator({"hecke", "--eigen", "ef.1", "-P", "T"}, folder);
  EXPECT_EQ(at_t.out, "T_(T) f = lambda f through S^10, lambda = T = P\n") << at_t.err;
  const Outcome at_t2p1 = run_generator({"hecke", "--eigen", "ef.1", "-P", "T^2 + 1"}, folder);
  EXPECT_EQ(at_t2p1.out, "T_(T^2 + 1) f = lambda f through S^3, lambda = T^2 + 1 = P\n") << at_t2p1.err;
  const Outcome checked = run_generator({"check", "ef.1"}, folder);
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out,
            "ok    ef.1  31 terms, the eigenform g^9 h + (T^9 + 2 T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5 "
            "of T_(T) on M_{22,1}, eigenvalue T: T_(T) f = lambda f through S^10, and F is its combination of g and "
            "h~ through S^30\n");
  // Its image under T_P is no eigenform of the table's kind: its layout alone.
  ASSERT_EQ(run_generator({"hecke", "-P", "T", "ef.1", "-o", "image"}, folder).status, 0);
  const Outcome image = run_generator({"check", "image"}, folder);
  EXPECT_EQ(image.status, 1);
  EXPECT_EQ(image.out.rfind("layout only  image  11 terms, the image under T_(T) of the eigenform ", 0), 0u) << image.out;
  // A companion as the build before eigenforms had their kind wrote it ("kind": "g" and the
  // record) is read as the same eigenform by every command.
  std::string older = folder.read("ef.1.meta.json").value_or("");
  older.replace(older.find("\"kind\": \"eigenform\""), 19, "\"kind\": \"g\"");
  folder.write("ef.1.meta.json", older);
  EXPECT_EQ(run_generator({"check", "ef.1"}, folder).out, checked.out);
  EXPECT_EQ(run_generator({"hecke", "--eigen", "ef.1", "-P", "T"}, folder).out, at_t.out);
  const Outcome csv = run_generator({"export", "ef.1", "--format", "csv", "-o", "ef.csv"}, folder);
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(folder.read("ef.csv").value_or("").rfind("# velkor-csv/1 name=eigenform_T_T_22_1_3 kind=eigenform q=3 ", 0), 0u);
  EXPECT_EQ(run_generator({"plot", "ef.1", "-o", "ef.svg"}, folder).status, 0);
  // The weight the companion names is the one T_P is applied in: another one, and the
  // same series is no eigenform.
  std::string moved = folder.read("ef.1.meta.json").value_or("");
  moved.replace(moved.find("\"weight\": 22"), 12, "\"weight\": 24");
  folder.write("ef.1.meta.json", moved);
  EXPECT_EQ(run_generator({"hecke", "--eigen", "ef.1", "-P", "T"}, folder).out,
            "not an eigenform: T_(T) f differs from lambda f at S^1 (lambda = T from S^0)\n");
  const Outcome wrong = run_generator({"check", "ef.1"}, folder);
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("on M_{24,1}, eigenvalue T: T_(T) f differs from lambda f at S^1 (lambda = T, as its "
                           "companion says)\n"),
            std::string::npos)
      << wrong.out;
  // An export checks it as check does, and refuses the contradicted file.
  const Outcome refused = run_generator({"export", "ef.1", "--format", "gp", "-o", "ef.gp"}, folder);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("check fails: "), std::string::npos) << refused.err;
  folder.write("ef.1.meta.json", older);
  ASSERT_EQ(run_generator({"export", "ef.1", "--format", "gp", "-o", "ef.gp"}, folder).status, 0);
  EXPECT_NE(folder.read("ef.gp").value_or("").find("\\\\ verified at export: identity: holds, 31 terms, the eigenform "),
            std::string::npos);
  std::vector<std::string> sage = args;
  sage.back() = "sg";
  sage.insert(sage.end(), {"--eigenform-format", "sage", "--format", "json"});
  const Outcome as_sage = run_generator(sage, folder);
  ASSERT_EQ(as_sage.status, 0) << as_sage.err;
  EXPECT_EQ(nlohmann::json::parse(as_sage.out)["eigenforms"][0]["vectors"][0]["file"], "sg.1");
  EXPECT_NE(folder.read("sg.1").value_or("").find("def _velkor_make_eigenform_T_T_22_1_3():"), std::string::npos);
  const Outcome classical = run_generator({"export", "ef.1", "--format", "gp", "--normalisation", "classical"}, folder);
  EXPECT_EQ(classical.status, 1);
  EXPECT_NE(classical.err.find("leave out --normalisation classical"), std::string::npos) << classical.err;
}

TEST_F(HeckeCommand, MatrixEigenformOutputNeedsItsExpansions) {
  const std::vector<std::string> base{"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--eigenform-output", "ef"};
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{}, "--eigenform-output writes the expansions of the eigenforms: add --eigenforms --to N"},
      {{"--eigenforms"}, "--eigenform-output writes the expansions: add --eigenforms --to N"},
      {{"--eigenforms", "--to", "3", "--eigenform-format", "xml"}, "--eigenform-format must be one of "},
  };
  for (const auto& [extra, message] : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome run = run_generator(args, *folder_);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("velkor-gen: " + message, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(folder_->read("ef.1").has_value());
  }
}

TEST_F(HeckeCommand, OutOfMemoryIsAMessageAndLeavesNoFile) {
  if (!test_run::address_space_limits_apply()) GTEST_SKIP() << "address space limits do not apply under ASan";
  const Outcome run = run_generator({"hecke", "-P", "T", "h", "-q", "3", "--to", "300000", "-o", "big"}, *folder_,
                                    100ull << 20);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "velkor-gen: out of memory\n");
  EXPECT_FALSE(folder_->read("big").has_value());
}

// A file whose image does not fit a real address-space limit (ulimit -v 64000: the input's
// 25 MB, its rows and the threads' stacks): one message, exit code 1, no file left.
TEST_F(HeckeCommand, AFileBeyondTheMemoryIsAMessageAndLeavesNoFile) {
  if (!test_run::address_space_limits_apply()) GTEST_SKIP() << "address space limits do not apply under ASan";
  const Outcome made = run_generator({"series", "h", "-q", "3", "--to", "6561", "-o", "h6561"}, *folder_);
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome run = run_generator({"hecke", "-P", "T", "h6561", "-o", "big_image"}, *folder_, 64000ull << 10);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("velkor-gen: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(folder_->read("big_image").has_value());
  EXPECT_FALSE(folder_->read("big_image.meta.json").has_value());
}

TEST_F(HeckeCommand, MatrixOfTheEmptySpace) {
  const Outcome run = run_generator({"hecke-matrix", "-q", "3", "-k", "7", "-m", "1", "-P", "T"}, *folder_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "T_(T) on M_{7,1} for q = 3\nM_{7,1} = 0: no monomial g^a h^b has weight 7 and type 1\n");
}

// Under a real address-space limit (ulimit -v) threads cannot get their stacks: one
// message and exit code 1, never an abort.
TEST_F(HeckeCommand, ThreadsThatCannotStartAreOneMessage) {
  if (!test_run::address_space_limits_apply()) GTEST_SKIP() << "address space limits do not apply under ASan";
  const Outcome run = run_generator({"hecke", "-P", "T", "-q", "3", "h", "--to", "300"}, *folder_,
                                    200000ull << 10);  // ulimit -v 200000
  if (run.status == 0) GTEST_SKIP() << "every thread fitted (few cores)";
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("velkor-gen: ", 0), 0u) << run.err;
}

// Standard output on a full device (/dev/full): one message and exit code 1.
TEST_F(HeckeCommand, AFullStandardOutputIsAnError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full missing";
  for (const auto& args : {std::vector<std::string>{"hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T"},
                           std::vector<std::string>{"hecke", "-P", "T^2+1", "h_3", "--eigen"},
                           std::vector<std::string>{"hecke", "-P", "T", "h_3", "--to", "5"}}) {
    test_run::RunOptions to_full = test_run::patient();
    to_full.stdout_file = "/dev/full";
    const Outcome run = test_run::velkor_gen(*folder_, args, to_full);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "velkor-gen: cannot write to standard output: No space left on device\n") << args[0];
  }
}

}  // namespace
