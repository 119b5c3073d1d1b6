#include "series/series_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "format/companion.h"
#include "scratch_folder.h"

namespace vgen {
namespace {

TEST(SeriesInfo, KindsParseFromEveryAdvertisedSpelling) {
  const struct { const char* text; FormKind kind; } cases[] = {
      {"U", FormKind::Product},        {"U_d", FormKind::PartialFactor}, {"Ud", FormKind::PartialFactor},
      {"P_d", FormKind::PartialProduct}, {"U^-1", FormKind::Inverse},    {"inverse", FormKind::Inverse},
      {"h", FormKind::H},              {"h~", FormKind::H},              {"Delta", FormKind::Delta},
      {"Delta~", FormKind::Delta},     {"E", FormKind::E},               {"g", FormKind::G},
      {"j", FormKind::J}};
  for (const auto& c : cases) {
    ASSERT_TRUE(parse_kind(c.text)) << c.text;
    EXPECT_EQ(*parse_kind(c.text), c.kind) << c.text;
    EXPECT_EQ(parse_kind(kind_name(c.kind)), c.kind);
  }
  for (const char* bad : {"", "x", "h_3", "UU", "Delta~~"}) EXPECT_FALSE(parse_kind(bad)) << bad;
}

// Every form has a complete row, found under its own kind, and each of its spellings
// leads back to it and to no other form.
TEST(FormDescriptors, EveryFormHasACompleteRowThatItsSpellingsLeadBackTo) {
  ASSERT_EQ(form_descriptors().size(), static_cast<std::size_t>(last_form) + 1);
  std::set<std::string_view> spellings;
  for (int k = 0; k <= static_cast<int>(last_form); ++k) {
    const auto kind = static_cast<FormKind>(k);
    const FormDescriptor& form = describe(kind);
    SCOPED_TRACE(std::string(form.name));
    EXPECT_EQ(form.kind, kind);
    for (const std::string_view field : {form.name, form.file_stem, form.identifier_stem, form.title, form.description})
      EXPECT_FALSE(field.empty());
    // A kind that is not computed (the eigenform) is a companion's kind alone: no command
    // line offers it, and it is not among the kinds --help lists.
    EXPECT_EQ(parse_kind(form.name, true), kind);
    EXPECT_EQ(parse_kind(form.name), form.computed ? std::optional<FormKind>(kind) : std::nullopt);
    EXPECT_TRUE(spellings.insert(form.name).second);
    for (const std::string_view alias : form.aliases) {
      EXPECT_EQ(parse_kind(alias), kind) << alias;
      EXPECT_TRUE(spellings.insert(alias).second) << alias << " names two forms";
    }
    EXPECT_EQ(kind_aliases_text().find(std::string(form.name) + " (") != std::string::npos, form.computed);
    // d appears in the names and the description exactly for the whole polynomials.
    const bool takes_d = form.whole_degree != nullptr;
    EXPECT_EQ(kind_takes_d(kind), takes_d);
    for (const std::string_view text : {form.file_stem, form.identifier_stem, form.title, form.description})
      EXPECT_EQ(text.find("{d}") != std::string_view::npos, takes_d) << text;
    EXPECT_EQ(with_d(form.description, 7).find("{d}"), std::string::npos);
    EXPECT_EQ(form.export_stem.find("{d}") != std::string_view::npos, takes_d) << form.export_stem;
    // The products have no classical u-expansion, nor has the eigenform in its table row
    // (its type is in its companion); the others a stem and a description.
    EXPECT_EQ(form.classical.exists, form.kind > FormKind::Inverse && form.computed);
    if (form.classical.exists) {
      EXPECT_FALSE(form.classical.stem.empty());
      EXPECT_FALSE(form.classical.description.empty());
    }
    // An identifier for Sage, GP and Magma: letters, digits and the underscore.
    SeriesInfo info = form_info(kind, 9, 3);
    info.d = 3;
    EXPECT_EQ(series_identifier(info).find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
              std::string::npos)
        << series_identifier(info);
    EXPECT_EQ(info.power_offset, form.power_offset);
    if (form.modularity != Modularity::None && form.computed) {
      EXPECT_FALSE(form.normalised.empty());
      EXPECT_FALSE(form.symbol.empty());
    }
  }
}

// The facts of the forms as the mathematics has them: weights and types of h, Delta, g;
// j alone stored with an offset, as S j, with no T-degree bound; g alone a slack of q-1.
TEST(FormDescriptors, WeightsTypesOffsetsAndDegreeBounds) {
  for (int q : {2, 3, 4, 5, 9}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(describe(FormKind::H).weight.at(q), q + 1);
    EXPECT_EQ(describe(FormKind::Delta).weight.at(q), q * q - 1);
    EXPECT_EQ(describe(FormKind::G).weight.at(q), q - 1);
    EXPECT_EQ(describe(FormKind::H).u_power.at(q), 1);          // h = -u h~
    EXPECT_EQ(describe(FormKind::Delta).u_power.at(q), q - 1);  // Delta = -S Delta~
    for (const auto& form : form_descriptors()) {
      EXPECT_EQ(form.power_offset, form.kind == FormKind::J ? -1 : 0) << form.name;
      EXPECT_EQ(form.degree_bounded, form.kind != FormKind::J) << form.name;
      EXPECT_EQ(form.degree_slack.at(q), form.kind == FormKind::G ? q - 1 : 0) << form.name;
    }
  }
  // The classical forms: h = -u h~, Delta = -S Delta~, E = u (E/u), g, j; a modular
  // form's shift is its power of u.
  for (int q : {2, 3, 5, 9}) {
    for (const auto& form : form_descriptors())
      if (form.modularity == Modularity::Holomorphic) {
        EXPECT_EQ(form.classical.shift.at(q), form.u_power.at(q)) << form.name;
      }
    EXPECT_EQ(describe(FormKind::E).classical.shift.at(q), 1);
    EXPECT_EQ(describe(FormKind::J).classical.shift.at(q), 0);
  }
  for (const auto& [kind, negated] : {std::pair{FormKind::H, true}, {FormKind::Delta, true}, {FormKind::E, false},
                                      {FormKind::G, false}, {FormKind::J, false}})
    EXPECT_EQ(describe(kind).classical.negated, negated) << kind_name(kind);
  EXPECT_EQ(describe(FormKind::H).type, 1);
  EXPECT_EQ(describe(FormKind::J).modularity, Modularity::PoleAtInfinity);
  EXPECT_EQ(describe(FormKind::E).modularity, Modularity::None);
}

// Each catalogue entry is a (form, d) pair whose file name and identifier come from the
// form's stems, and its name finds it again.
TEST(FormDescriptors, CatalogueNamesComeFromTheStemsAndFindTheirEntries) {
  for (const CatalogueEntry& entry : catalogue()) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(file_stem(entry.kind, entry.d) + "_" + std::to_string(entry.q), entry.name);
    EXPECT_EQ(find_entry(entry.name), &entry);
    EXPECT_EQ(entry.d != 0, kind_takes_d(entry.kind));
  }
  const struct { FormKind kind; int d, q; const char* file; const char* identifier; } cases[] = {
      {FormKind::PartialProduct, 5, 3, "P5_3", "P5_3"}, {FormKind::PartialFactor, 2, 7, "U2_7", "U2_7"},
      {FormKind::Inverse, 0, 3, "U^-1_3", "Uinv_3"},     {FormKind::Delta, 0, 5, "Delta~_5", "Delta_5"},
      {FormKind::H, 0, 3, "h_3", "h_3"},                 {FormKind::J, 0, 3, "j_3", "j_3"},
      {FormKind::Product, 0, 11, "U_11", "U_11"}};
  for (const auto& c : cases) {
    EXPECT_EQ(file_stem(c.kind, c.d) + "_" + std::to_string(c.q), c.file);
    SeriesInfo info = form_info(c.kind, c.q, 0);
    info.d = c.d;
    EXPECT_EQ(series_identifier(info), c.identifier);
  }
}

// The one reading of q's limits: a prime power, at most 2^30, of characteristic at most
// 251; the companion takes exactly the q it allows.
TEST(FieldSizes, OneVerdictOnEachQ) {
  const struct { std::uint64_t q; FieldSizeFault fault; int p; const char* says; } cases[] = {
      {2, FieldSizeFault::None, 2, ""},
      {49, FieldSizeFault::None, 7, ""},
      {251, FieldSizeFault::None, 251, ""},
      {std::uint64_t{1} << 30, FieldSizeFault::None, 2, ""},
      {0, FieldSizeFault::NotPrimePower, 0, "q = 0 is not a prime power"},
      {1, FieldSizeFault::NotPrimePower, 0, "q = 1 is not a prime power"},
      {6, FieldSizeFault::NotPrimePower, 0, "q = 6 is not a prime power"},
      {257, FieldSizeFault::CharacteristicTooLarge, 0, "q = 257 has characteristic 257; coefficients in F_p are stored in one byte, so p <= 251"},
      {1162261467, FieldSizeFault::TooLarge, 0, "q = 1162261467 is too large: q <= 2^30"},  // 3^19
      {(std::uint64_t{1} << 30) + 1, FieldSizeFault::TooLarge, 0, "is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.q);
    EXPECT_EQ(field_size_fault(c.q), c.fault);
    EXPECT_EQ(supported_characteristic(c.q), c.p);
    const std::string problem = field_size_problem(c.q);
    EXPECT_EQ(problem.empty(), c.fault == FieldSizeFault::None);
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    const std::string companion = R"({"format":"velkor-series-meta/1","kind":"h","q":)" + std::to_string(c.q) +
                                  R"(,"p":)" + std::to_string(c.p) + R"(,"precision":9})";
    if (c.p != 0)
      EXPECT_EQ(decode_companion(companion).q, static_cast<int>(c.q));
    else
      EXPECT_THROW(decode_companion(companion), SeriesInfoError);
  }
  for (const char* bad : {"", "-3", "3.0", "0x10", " 3", "12345678901234567890"}) EXPECT_FALSE(parse_decimal(bad)) << bad;
  EXPECT_EQ(parse_decimal("0009"), 9u);
}

TEST(SeriesInfo, CatalogueEntriesDescribeWhatTheirFilesHold) {
  const struct { const char* name; FormKind kind; int d; bool whole; std::uint64_t precision; const char* id; } cases[] = {
      {"P5_3", FormKind::PartialProduct, 5, true, last_power(*find_entry("P5_3")), "P5_3"},
      {"U2_7", FormKind::PartialFactor, 2, true, 7 * 7 * 48 / 6, "U2_7"},
      {"U^-1_2", FormKind::Inverse, 0, false, 512, "Uinv_2"},
      {"h_3", FormKind::H, 0, false, 729, "h_3"},
      {"Delta~_5", FormKind::Delta, 0, false, 15625, "Delta_5"}};
  for (const auto& c : cases) {
    const SeriesInfo info = catalogue_info(*find_entry(c.name));
    EXPECT_EQ(info.kind, c.kind) << c.name;
    EXPECT_EQ(info.d, c.d) << c.name;
    EXPECT_EQ(info.whole_polynomial, c.whole) << c.name;
    EXPECT_EQ(info.precision, c.precision) << c.name;
    EXPECT_EQ(series_identifier(info), c.id);
  }
}

TEST(SeriesInfo, CompanionRoundTrips) {
  SeriesInfo info;
  info.kind = FormKind::J, info.q = 25, info.p = 5, info.precision = 625, info.power_offset = -1;
  info.program = "velkor-gen 9", info.source = "velkor-gen series j -q 25", info.created = utc_now();
  info.hecke_operator = "T_(T^2 + 1)";
  const SeriesInfo back = decode_companion(encode_companion(info));
  EXPECT_EQ(back.hecke_operator, "T_(T^2 + 1)");
  EXPECT_EQ(back.kind, info.kind);
  EXPECT_EQ(back.q, 25);
  EXPECT_EQ(back.p, 5);
  EXPECT_EQ(back.precision, 625u);
  EXPECT_EQ(back.power_offset, -1);
  EXPECT_EQ(back.source, info.source);
  EXPECT_EQ(back.created, info.created);
}

// An eigenform of M_{k,m}: its own kind, and weight, type, operator, eigenvalue and
// combination come back.
TEST(SeriesInfo, EigenformCompanionRoundTrips) {
  SeriesInfo info = form_info(FormKind::Eigenform, 3, 3);
  info.precision = 30;
  info.eigenform = EigenformInfo{22, 1, "T_(T)", "T", "g^9 h + (T^9 + 2 T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5"};
  const std::string text = encode_companion(info);
  EXPECT_NE(text.find("\"kind\": \"eigenform\""), std::string::npos) << text;
  const SeriesInfo back = decode_companion(text);
  EXPECT_EQ(back.kind, FormKind::Eigenform);
  EXPECT_EQ(series_identifier(back), "eigenform_T_T_22_1_3");
  ASSERT_TRUE(back.eigenform.has_value());
  EXPECT_EQ(back.eigenform->weight, 22);
  EXPECT_EQ(back.eigenform->type, 1);
  EXPECT_EQ(back.eigenform->hecke_operator, "T_(T)");
  EXPECT_EQ(back.eigenform->eigenvalue, "T");
  EXPECT_EQ(back.eigenform->combination, info.eigenform->combination);
  EXPECT_FALSE(is_form_itself(back));
  EXPECT_FALSE(decode_companion(encode_companion(form_info(FormKind::G, 3, 3))).eigenform.has_value());
}

// A companion as the build before the eigenform's kind wrote it, "kind": "g" with the
// record, is still an eigenform; g without the record is still g.
TEST(SeriesInfo, OlderEigenformCompanionWithKindGIsAnEigenform) {
  const std::string older =
      R"j({"format":"velkor-series-meta/1","kind":"g","q":3,"p":3,"d":null,"precision":30,"whole_polynomial":false,)j"
      R"j("power_offset":0,"hecke_operator":null,"level":"1","weight":22,"type":1,)j"
      R"j("eigenform":{"operator":"T_(T)","eigenvalue":"T","combination":"g^9 h"},"program":"velkor-gen 0.1.0"})j";
  const SeriesInfo back = decode_companion(older);
  EXPECT_EQ(back.kind, FormKind::Eigenform);
  ASSERT_TRUE(back.eigenform.has_value());
  EXPECT_EQ(back.eigenform->weight, 22);
  EXPECT_EQ(back.eigenform->type, 1);
  EXPECT_EQ(back.eigenform->combination, "g^9 h");
  // Written again, it says its own kind.
  EXPECT_NE(encode_companion(back).find("\"kind\": \"eigenform\""), std::string::npos);
  EXPECT_EQ(decode_companion(R"({"format":"velkor-series-meta/1","kind":"g","q":3,"p":3,"precision":9})").kind, FormKind::G);
}

// Each field's type and range, every number a whole number (no float, however whole, no
// sign, nothing beyond 64 bits) and each fault named by its field.
TEST(SeriesInfo, MalformedCompanionsAreRefusedWithTheReason) {
  const std::string h = R"({"format":"velkor-series-meta/1","kind":"h","q":3,"p":3)";
  const std::string u2 = R"({"format":"velkor-series-meta/1","kind":"U_d","q":3,"p":3)";
  const std::string g = R"({"format":"velkor-series-meta/1","kind":"g","q":3,"p":3)";
  const struct { std::string json; const char* reason; } cases[] = {
      {"[]", "not a JSON object"},
      {"{", "not a JSON object"},
      {R"({"format":"other","kind":"h","q":3,"p":3,"precision":9})", "format"},
      {R"({"format":7,"kind":"h","q":3,"p":3,"precision":9})", "\"format\" is 7: not a string"},
      {R"({"format":"velkor-series-meta/1","kind":"x","q":3,"p":3,"precision":9})", "\"kind\" is \"x\": not a kind"},
      {R"({"format":"velkor-series-meta/1","kind":3,"q":3,"p":3,"precision":9})", "\"kind\" is 3: not a kind"},
      {R"({"format":"velkor-series-meta/1","kind":"h","q":6,"p":2,"precision":9})", "\"q\" is 6: not a supported prime power"},
      {R"({"format":"velkor-series-meta/1","kind":"h","q":9,"p":2,"precision":9})", "\"p\" is 2: not the characteristic of q = 9"},
      {h + "}", "lacks \"precision\""},
      {R"({"format":"velkor-series-meta/1","kind":"h","p":3,"precision":9})", "lacks \"q\""},
      {R"({"format":"velkor-series-meta/1","kind":"h","q":"3","p":3,"precision":9})", "\"q\" is \"3\": not a whole number"},
      {R"({"format":"velkor-series-meta/1","kind":"h","q":3.5,"p":3,"precision":9})", "\"q\" is 3.5: not a whole number"},
      {R"({"format":"velkor-series-meta/1","kind":"h","q":3.0,"p":3,"precision":9})", "\"q\" is 3.0: not a whole number"},
      {R"({"format":"velkor-series-meta/1","kind":"h","q":true,"p":3,"precision":9})", "\"q\" is true"},
      {R"({"format":"velkor-series-meta/1","kind":"h","q":3,"p":1e30,"precision":9})", "\"p\" is 1e+30: not a whole number"},
      {R"({"format":"velkor-series-meta/1","kind":"h","q":3,"p":-3,"precision":9})", "\"p\" is -3"},
      {h + R"(,"precision":-1})", "\"precision\" is -1: not a whole number from 0 to 4294967295"},
      {h + R"(,"precision":18446744073709551616})", "\"precision\" is 1.8446744073709552e+19"},
      {h + R"(,"precision":18446744073709551615})", "\"precision\" is 18446744073709551615: not a whole number"},
      {h + R"(,"precision":4294967296})", "\"precision\" is 4294967296"},
      {R"({"format":"velkor-series-meta/1","kind":"j","q":3,"p":3,"precision":4294967295})", "from 0 to 4294967294"},
      {h + R"(,"precision":9,"power_offset":-1})", "\"power_offset\" is -1: not 0 or the form's own offset (-1 for j)"},
      {h + R"(,"precision":9,"power_offset":0.5})", "\"power_offset\" is 0.5"},
      {h + R"(,"precision":9,"d":5})", "\"d\" is 5: only U_d and P_d have a d (null for h)"},
      {h + R"(,"precision":9,"d":0})", "\"d\" is 0: only U_d and P_d"},
      {u2 + R"(,"precision":9})", "lacks \"d\", which U_d needs"},
      {u2 + R"(,"d":-2,"precision":9})", "\"d\" is -2"},
      {u2 + R"(,"d":33,"precision":9})", "\"d\" is 33: not a whole number from 0 to 32"},
      {u2 + R"(,"d":2,"precision":9,"whole_polynomial":true})", "\"precision\" is 9: a whole U2 for q = 3 has degree 36"},
      {u2 + R"(,"d":30,"precision":9,"whole_polynomial":true})", "a degree beyond any file"},
      {h + R"(,"precision":9,"whole_polynomial":true})", "only U_d and P_d are whole polynomials"},
      {h + R"(,"precision":9,"whole_polynomial":1})", "\"whole_polynomial\" is 1: not true or false"},
      {h + R"(,"precision":9,"hecke_operator":""})", "\"hecke_operator\" is \"\": empty"},
      {h + R"j(,"precision":9,"hecke_operator":["T_(T)"]})j", "\"hecke_operator\" is [\"T_(T)\"]: not a string"},
      {h + R"(,"precision":9,"source":{}})", "\"source\" is {}: not a string"},
      {h + R"j(,"precision":9,"weight":22,"type":1,"eigenform":{"operator":"T_(T)","eigenvalue":"T"}})j",
       "an eigenform is written with \"kind\": \"eigenform\""},
      {g + R"j(,"precision":9,"at_Tz":true,"weight":22,"type":1,"eigenform":{"operator":"T_(T)","eigenvalue":"T"}})j",
       "an eigenform is written with \"kind\": \"eigenform\""},
      {R"({"format":"velkor-series-meta/1","kind":"eigenform","q":3,"p":3,"precision":9,"weight":22,"type":1})",
       "lacks \"eigenform\", which the kind eigenform needs"},
      {g + R"j(,"precision":9,"type":1,"eigenform":{"operator":"T_(T)","eigenvalue":"T"}})j", "lacks \"weight\""},
      {g + R"j(,"precision":9,"weight":22,"type":2,"eigenform":{"operator":"T_(T)","eigenvalue":"T"}})j",
       "\"type\" is 2: not a whole number from 0 to 1"},
      {g + R"j(,"precision":9,"weight":22,"type":1,"eigenform":{"operator":"T_(T)"}})j", "lacks its \"operator\" or \"eigenvalue\""},
      {g + R"(,"precision":9,"weight":22,"type":1,"eigenform":"T"})", "\"eigenform\" is \"T\": not an object"},
  };
  for (const auto& c : cases) {
    try {
      decode_companion(c.json);
      ADD_FAILURE() << c.json;
    } catch (const SeriesInfoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

TEST(SeriesInfo, FilesAreDescribedByCompanionFirstThenByCatalogueName) {
  test_files::ScratchFolder folder;
  const std::string h3 = folder.file("h_3"), other = folder.file("mine");
  EXPECT_EQ(describe_series_file(h3)->precision, 729u);
  EXPECT_FALSE(describe_series_file(other));
  SeriesInfo info;
  info.kind = FormKind::H, info.q = 3, info.p = 3, info.precision = 6561;
  std::ofstream(companion_path(h3)) << encode_companion(info);
  EXPECT_EQ(describe_series_file(h3)->precision, 6561u);
  std::ofstream(companion_path(other)) << "{}";
  EXPECT_THROW(describe_series_file(other), SeriesInfoError);
}

TEST(SeriesInfo, PrimePowerCharacteristic) {
  const struct { std::uint64_t q; int p; } cases[] = {{0, 0}, {1, 0}, {2, 2}, {4, 2}, {6, 0}, {9, 3},
                                                      {12, 0}, {16, 2}, {25, 5}, {27, 3}, {49, 7},
                                                      {121, 11}, {251, 251}, {1024, 2}, {65537, 65537}};
  for (const auto& c : cases) EXPECT_EQ(prime_power_characteristic(c.q), c.p) << c.q;
}

}  // namespace
}  // namespace vgen
