// End to end: the built velkor-gen runs `modpoly` in a scratch folder: its text output
// byte for byte (the published Phi_T for q = 2), its refusals, its JSON, and its Sage and
// GP scripts loaded by the real systems and compared with the published polynomial.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "velkor_gen.h"

namespace {

using test_files::ScratchFolder;
using test_run::RunResult;
using test_run::velkor_gen;
using test_run::words;

constexpr const char* kPhiT2Text =
    "# Phi_N(X, Y) over F_2[T], q = 2, N = T: psi = 3, height 12 (proven bound 45)\n"
    "# checked: symmetric: a(m,n) = a(n,m) for all m, n; monic: in X, of degree psi = 3; height: 12 <= 45 "
    "(Breuer, Pazuki, Ran, Theorem 1.1); Kronecker: Phi_N = (X^|N| - Y)(X - Y^|N|) mod N; Phi(j, j(Nz)) = 0: "
    "through S^3 (the solution read S^-3 .. S^0), at a random point of F_2^64\n"
    "X^3: 1\n"
    "X^2 Y^2: 1\n"
    "X^2 Y: T\n"
    "X^2: T^4 + T^3 + T^2 + T\n"
    "X Y^2: T\n"
    "X Y: T^5 + T^3 + T^2 + 1\n"
    "X: T^8 + T^6 + T^4 + T^2\n"
    "Y^3: 1\n"
    "Y^2: T^4 + T^3 + T^2 + T\n"
    "Y: T^8 + T^6 + T^4 + T^2\n"
    "1: T^12 + T^11 + T^4 + T^3\n";

// The published Phi_T for q = 2 (modpoly.md), as the CAS scripts compare it.
constexpr const char* kPhiT2 =
    "X^3 + Y^3 + X^2*Y^2 + T*(X^2*Y + X*Y^2) + (T + T^2 + T^3 + T^4)*(X^2 + Y^2) + (1 + T^2 + T^3 + T^5)*X*Y"
    " + (T^2 + T^4 + T^6 + T^8)*(X + Y) + T^3 + T^4 + T^11 + T^12";

TEST(ModpolyCommand, TextOutputsAndRefusals) {
  const struct {
    const char* arguments;
    int status;
    std::string out, err;
  } cases[] = {
      {"modpoly -q 2 -N T", 0, kPhiT2Text, ""},
      // Phi_T(X, 0) for q = 3, factored: T [1]^4 X^3 + T^3 [1]^12 X + T^4 [1]^16, [1] = T^3 - T.
      {"modpoly -q 3 -N T --at-zero --factor", 0,
       "X^4: 1\nX^3: T (T + 2)^4 (T + 1)^4\nX: T^3 (T + 2)^12 (T + 1)^12\n1: T^4 (T + 2)^16 (T + 1)^16\n", ""},
      {"modpoly -q 4 -N T^2+T+1", 2, "", "velkor-gen: -N T^2+T+1: N has a prime factor over F_p that splits over F_4"},
      {"modpoly -q 2 -N T^7+T+1", 2, "", "|N| = 2^7 is above 81"},
      {"modpoly -q 3 -N T^2+x", 2, "", "velkor-gen: -N T^2+x: "},
      {"modpoly -q 6 -N T", 2, "", "velkor-gen: "},
      {"modpoly -q 3 -N T --format csv", 2, "", "--format"},
  };
  const ScratchFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult r = velkor_gen(folder, words(c.arguments));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      const std::string out = std::string(c.arguments).find("--at-zero") == std::string::npos
                                  ? r.out
                                  : r.out.substr(r.out.find("\nX^") + 1);  // past the two header lines
      EXPECT_EQ(out, c.out);
    } else {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// Memory that runs out inside FLINT's arithmetic (q = 49 needs gigabytes) ends the run
// with the program's own message and status, not FLINT's abort and its note on standard
// output, and leaves nothing in the folder.
TEST(ModpolyCommand, MemoryRunningOutInTheArithmeticIsAMessage) {
  if (!test_run::address_space_limits_apply()) GTEST_SKIP() << "address space limits do not apply under ASan";
  const ScratchFolder folder;
  test_run::RunOptions options = test_run::patient();
  options.address_space_limit = 400ull << 20;
  const RunResult r = velkor_gen(folder, words("modpoly -q 49 -N T -o phi.json --format json"), options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "velkor-gen: out of memory\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(ModpolyCommand, JsonHoldsTheFactsTheCoefficientsAndTheChecks) {
  const ScratchFolder folder;
  const RunResult r = velkor_gen(folder, words("modpoly -q 3 -N T^2+1 --format json --factor -o phi.json"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const auto j = nlohmann::json::parse(*folder.read("phi.json"));
  EXPECT_EQ(j["format"], "velkor-modpoly/1");
  EXPECT_EQ(j["name"], "Phi_T2p1_3");
  EXPECT_EQ(j["q"], 3);
  EXPECT_EQ(j["N"], "T^2 + 1");
  EXPECT_EQ(j["N_coefficients"], nlohmann::json::parse("[1, 0, 1]"));
  EXPECT_EQ(j["psi"], 10);
  EXPECT_LE(j["height"].get<int>(), j["height_bound"].get<int>());
  EXPECT_EQ(j["coefficients"][0], nlohmann::json::parse("[10, 0, [0], [1]]"));  // monic: X^10 first
  EXPECT_EQ(j["coefficients"].size(), j["factorisations"].size());
  std::vector<std::string> checks;
  for (const auto& v : j["provenance"]["verified"]) {
    checks.push_back(v["check"]);
    EXPECT_EQ(v["outcome"], "holds");
  }
  EXPECT_EQ(checks, (std::vector<std::string>{"symmetric", "monic", "height", "Kronecker", "Phi(j, j(Nz)) = 0"}));
  EXPECT_NE(j["provenance"]["command"].get<std::string>().find("modpoly -q 3 -N"), std::string::npos);
  EXPECT_FALSE(j["provenance"]["commit"].get<std::string>().empty());

  // A composite level: psi(T (T + 1)) = 9 for q = 2, no Kronecker congruence among the checks.
  const RunResult composite = velkor_gen(folder, words("modpoly -q 2 -N T^2+T --format json"));
  ASSERT_EQ(composite.status, 0) << composite.err;
  const auto c = nlohmann::json::parse(composite.out);
  EXPECT_EQ(c["psi"], 9);
  EXPECT_EQ(c["provenance"]["verified"].size(), 4u);
  EXPECT_EQ(c["provenance"]["verified"][3]["check"], "Phi(j, j(Nz)) = 0");

  // Into a folder that is not there: an error, nothing written.
  const RunResult missing = velkor_gen(folder, words("modpoly -q 2 -N T -o no/such/phi.txt"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no/such/phi.txt"), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "no"));
}

std::optional<std::string> system_or_skip(const char* name) {
  const auto program = test_run::find_program(name);
  if (!program && std::getenv("CI")) ADD_FAILURE() << name << " is missing";
  return program;
}

TEST(ModpolyCommand, ItsGpScriptLoadsInGpAsThePublishedPolynomial) {
  const auto gp = system_or_skip("gp");
  if (!gp) GTEST_SKIP() << "gp (pari-gp) is missing";
  const ScratchFolder folder;
  ASSERT_EQ(velkor_gen(folder, words("modpoly -q 2 -N T --format gp -o phi.gp")).status, 0);
  ASSERT_EQ(velkor_gen(folder, words("modpoly -q 3 -N T^2+1 --format gp -o phi3.gp")).status, 0);
  folder.write("check.gp", std::string("read(\"phi.gp\"); read(\"phi3.gp\");\n") +
                               "print(Phi_T_2 == Mod(1, 2) * (" + kPhiT2 + "));\n" +
                               "print(poldegree(Phi_T2p1_3, X), \" \", Phi_T2p1_3 == subst(subst(subst(Phi_T2p1_3, X, "
                               "Z), Y, X), Z, Y));\n");
  test_run::RunOptions options = test_run::patient();
  options.arguments = {"-q", "-f", "check.gp"};
  options.merge_stderr = true;
  const RunResult r = test_run::run_program(*gp, folder.path(), "", options);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "1\n10 1\n");
}

TEST(ModpolyCommand, ItsSageScriptLoadsInSageAsThePublishedPolynomial) {
  const auto sage = system_or_skip("sage");
  if (!sage) GTEST_SKIP() << "sage is missing";
  const ScratchFolder folder;
  ASSERT_EQ(velkor_gen(folder, words("modpoly -q 2 -N T --format sage -o phi.sage")).status, 0);
  std::string published = kPhiT2;
  for (std::size_t at; (at = published.find('^')) != std::string::npos;) published.replace(at, 1, "**");
  folder.write("driver.py", "from sage.all import *\nload('phi.sage')\n"
                            "A = Phi_T_2.parent(); X, Y = A.gens(); T = A.base_ring().gen()\n"
                            "print(A.base_ring().characteristic(), A.ngens(), Phi_T_2 == " +
                                published + ")\n");
  test_run::RunOptions options = test_run::patient();
  options.timeout = std::chrono::milliseconds(240000);
  options.arguments = {"-python", "driver.py"};
  options.merge_stderr = true;
  const RunResult r = test_run::run_program(*sage, folder.path(), "", options);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "2 2 True\n");
}

}  // namespace
