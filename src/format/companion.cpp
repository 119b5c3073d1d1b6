#include "format/companion.h"

#include <cmath>
#include <fstream>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "io/file_digest.h"

namespace vgen {
namespace {

// The power offsets other than 0 and their forms: "-1 for j".
std::string offsets_text() {
  std::string text;
  for (const auto& form : form_descriptors())
    if (form.power_offset != 0)
      text += (text.empty() ? "" : ", ") + std::to_string(form.power_offset) + " for " + std::string(form.name);
  return text;
}

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The value of a field as its JSON text, for messages: 3.5, -1, "".
std::string shown(const nlohmann::json& value) {
  std::string text = value.dump();
  return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

SeriesInfoError field_error(const char* key, const nlohmann::json& value, const std::string& wanted) {
  return SeriesInfoError(std::string("companion field \"") + key + "\" is " + shown(value) + ": " + wanted);
}

// The field's value, or nullptr when it is absent or null.
const nlohmann::json* field(const nlohmann::json& object, const char* key) {
  const auto at = object.find(key);
  return at == object.end() || at->is_null() ? nullptr : &*at;
}

const nlohmann::json& required(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = field(object, key);
  if (!value) throw SeriesInfoError(std::string("companion lacks \"") + key + "\"");
  return *value;
}

// A whole number from low to high, never a float, a string or a boolean (JSON's 3.0 too:
// a count written as a float was not written by velkor-gen).
std::uint64_t whole_number(const char* key, const nlohmann::json& value, std::uint64_t low, std::uint64_t high) {
  const std::string range = "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  if (!value.is_number_unsigned()) throw field_error(key, value, "not " + range);
  const auto number = value.get<std::uint64_t>();
  if (number < low || number > high) throw field_error(key, value, "not " + range);
  return number;
}

std::string text_field(const nlohmann::json& object, const char* key, bool non_empty = false) {
  const nlohmann::json* value = field(object, key);
  if (!value) return "";
  if (!value->is_string()) throw field_error(key, *value, "not a string");
  auto text = value->get<std::string>();
  if (non_empty && text.empty()) throw field_error(key, *value, "empty (null when there is none)");
  return text;
}

constexpr std::string_view companion_format = "velkor-series-meta/1";

// The size and SHA-256 of the file's bytes.
DataFingerprint fingerprint_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SeriesInfoError(path + ": cannot be read");
  Sha256 sha;
  DataFingerprint found;
  std::vector<char> block(1 << 16);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    sha.add(std::string_view(block.data(), got));
    found.bytes += got;
  }
  if (in.bad()) throw SeriesInfoError(path + ": cannot be read");
  found.sha256 = sha.hex();
  return found;
}

// The fingerprint an entry records; nullopt for an entry without one; SeriesInfoError
// for one that is malformed.
std::optional<DataFingerprint> recorded(const nlohmann::json& entry, const std::string& companion) {
  if (!entry.is_object() || !entry.contains("data_sha256")) return std::nullopt;
  const auto& digest = entry.at("data_sha256");
  const auto& bytes = entry.contains("data_bytes") ? entry.at("data_bytes") : nlohmann::json();
  if (!digest.is_string() || digest.get<std::string>().size() != 64 || !bytes.is_number_unsigned())
    throw SeriesInfoError(companion + ": \"data_sha256\" must be 64 hex digits and \"data_bytes\" a size");
  return DataFingerprint{digest.get<std::string>(), bytes.get<std::uint64_t>()};
}

// The companion text that describes the file: the companion itself when its
// fingerprint is the file's (or it has none), else its "previous" entry when that one's
// is (the old file, with the new companion already in place: the write was cut off
// between the two renames); else SeriesInfoError.
// (nullopt: the companion itself).
std::optional<std::string> describing_entry(const std::string& path, const std::string& companion,
                                            const std::string& text) {
  const auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  const auto own = recorded(j, companion);
  if (!own) return std::nullopt;  // an older companion: no fingerprint
  const DataFingerprint found = fingerprint_of(path);
  if (found.bytes == own->bytes && found.sha256 == own->sha256) return std::nullopt;
  if (j.contains("previous")) {
    const auto before = recorded(j.at("previous"), companion);
    if (before && found.bytes == before->bytes && found.sha256 == before->sha256) return j.at("previous").dump();
  }
  throw SeriesInfoError(path + " does not match its companion " + companion + " (" +
                        (found.bytes != own->bytes ? std::to_string(found.bytes) + " bytes where it records " +
                                                         std::to_string(own->bytes)
                                                   : std::string("its SHA-256 differs")) +
                        "): the file was changed after it was written; write it again");
}
constexpr std::uint64_t max_companion_bytes = 1 << 20;
// U_d and P_d beyond it have no degree within a series file's 32-bit powers for any q.
constexpr std::uint64_t max_companion_d = 32;

}  // namespace

std::string companion_path(const std::string& series_path) { return series_path + ".meta.json"; }

std::string encode_companion(const SeriesInfo& info, const std::optional<DataFingerprint>& data,
                             std::string_view previous) {
  nlohmann::ordered_json j;
  j["format"] = companion_format;
  j["kind"] = kind_name(info.kind);
  j["q"] = info.q;
  j["p"] = info.p;
  j["d"] = kind_takes_d(info.kind) ? nlohmann::ordered_json(info.d) : nlohmann::ordered_json(nullptr);
  j["precision"] = info.precision;
  j["whole_polynomial"] = info.whole_polynomial;
  j["power_offset"] = info.power_offset;
  j["hecke_operator"] = info.hecke_operator.empty() ? nlohmann::ordered_json(nullptr)
                                                    : nlohmann::ordered_json(info.hecke_operator);
  const FormDescriptor& form = describe(info.kind);
  if (form.level_t || info.at_tz) {
    // A form for Gamma_0(T): said here, since its kind alone does not say it for f(Tz).
    if (info.at_tz) j["at_Tz"] = true;
    j["level"] = "T";
    if (form.modularity == Modularity::Holomorphic) {
      j["weight"] = form.weight.at(info.q);
      j["type"] = info.q == 2 ? 0 : form.type % (info.q - 1);
    }
  }
  if (info.eigenform) {
    // A form of M_{k,m} for GL2(F_q[T]) that its kind does not describe.
    j["level"] = "1";
    j["weight"] = info.eigenform->weight;
    j["type"] = info.eigenform->type;
    j["eigenform"] = {{"operator", info.eigenform->hecke_operator},
                      {"eigenvalue", info.eigenform->eigenvalue},
                      {"combination", info.eigenform->combination}};
  }
  j["program"] = info.program;
  j["source"] = info.source;
  j["created"] = info.created;
  if (data) {
    j["data_sha256"] = data->sha256;
    j["data_bytes"] = data->bytes;
    // The old companion, without its own "previous", if it records its file.
    auto old = nlohmann::ordered_json::parse(previous.begin(), previous.end(), nullptr, false);
    if (old.is_object() && old.contains("data_sha256")) {
      old.erase("previous");
      j["previous"] = old;
    }
  }
  return j.dump(2) + "\n";
}

SeriesInfo decode_companion(std::string_view text) {
  const auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw SeriesInfoError("companion is not a JSON object");
  if (text_field(j, "format") != companion_format)
    throw SeriesInfoError("companion format is not " + std::string(companion_format));
  SeriesInfo info;
  const nlohmann::json& kind_value = required(j, "kind");
  const auto kind = kind_value.is_string() ? parse_kind(kind_value.get<std::string>(), true) : std::nullopt;
  if (!kind) throw field_error("kind", kind_value, "not a kind (" + kind_aliases_text() + ", eigenform)");
  info.kind = *kind;
  const nlohmann::json& q_value = required(j, "q");
  const std::uint64_t q = whole_number("q", q_value, 2, std::numeric_limits<std::uint32_t>::max());
  info.p = supported_characteristic(q);
  if (info.p == 0) throw field_error("q", q_value, "not a supported prime power");
  info.q = static_cast<int>(q);
  const nlohmann::json& p_value = required(j, "p");
  if (whole_number("p", p_value, 2, std::numeric_limits<std::uint32_t>::max()) != static_cast<std::uint64_t>(info.p))
    throw field_error("p", p_value, "not the characteristic of q = " + std::to_string(info.q));
  if (const nlohmann::json* d = field(j, "d")) {
    if (!kind_takes_d(info.kind))
      throw field_error("d", *d, "only U_d and P_d have a d (null for " + std::string(kind_name(info.kind)) + ")");
    info.d = static_cast<int>(whole_number("d", *d, 0, max_companion_d));
  } else if (kind_takes_d(info.kind)) {
    throw SeriesInfoError("companion lacks \"d\", which " + std::string(kind_name(info.kind)) + " needs");
  }
  // Stored powers are 32-bit, and j stores one power beyond its precision.
  const std::uint64_t beyond = static_cast<std::uint64_t>(-std::min(describe(info.kind).power_offset, 0));
  info.precision = whole_number("precision", required(j, "precision"), 0, std::numeric_limits<std::uint32_t>::max() - beyond);
  if (const nlohmann::json* whole = field(j, "whole_polynomial")) {
    if (!whole->is_boolean()) throw field_error("whole_polynomial", *whole, "not true or false");
    info.whole_polynomial = whole->get<bool>();
    if (info.whole_polynomial && !describe(info.kind).whole_degree)
      throw field_error("whole_polynomial", *whole, "only U_d and P_d are whole polynomials");
  }
  if (info.whole_polynomial) {
    // Their degree is about q^(2d): beyond 2^62 it is no power of a file.
    const bool representable = 2.0 * info.d * std::log2(static_cast<double>(info.q)) < 62;
    if (!representable || describe(info.kind).whole_degree(info.q, info.d) != info.precision)
      throw SeriesInfoError("companion field \"precision\" is " + std::to_string(info.precision) + ": a whole " +
                            file_stem(info.kind, info.d) + " for q = " +
                            std::to_string(info.q) + " has " +
                            (representable ? "degree " + std::to_string(describe(info.kind).whole_degree(info.q, info.d))
                                           : std::string("a degree beyond any file")));
  }
  if (const nlohmann::json* offset = field(j, "power_offset")) {
    const std::int64_t allowed = describe(info.kind).power_offset;
    if (!offset->is_number_integer() || (offset->get<std::int64_t>() != 0 && offset->get<std::int64_t>() != allowed))
      throw field_error("power_offset", *offset, "not 0 or the form's own offset (" + offsets_text() + ")");
    info.power_offset = static_cast<int>(offset->get<std::int64_t>());
  }
  info.hecke_operator = text_field(j, "hecke_operator", true);
  if (const nlohmann::json* at_tz = field(j, "at_Tz")) {
    if (!at_tz->is_boolean()) throw field_error("at_Tz", *at_tz, "not true or false");
    info.at_tz = at_tz->get<bool>();
    if (info.at_tz && !describe(info.kind).at_tz)
      throw field_error("at_Tz", *at_tz, "only g, h, Delta and E are taken at Tz");
  }
  if (const nlohmann::json* eigenform = field(j, "eigenform")) {
    if (!eigenform->is_object()) throw field_error("eigenform", *eigenform, "not an object");
    // Older companions wrote an eigenform with "kind": "g", the record saying what it is.
    if ((info.kind != FormKind::Eigenform && info.kind != FormKind::G) || info.at_tz)
      throw field_error("eigenform", *eigenform, "an eigenform is written with \"kind\": \"eigenform\"");
    info.kind = FormKind::Eigenform;
    EigenformInfo form;
    form.weight = static_cast<int>(whole_number("weight", required(j, "weight"), 0, std::numeric_limits<std::int32_t>::max()));
    form.type = static_cast<int>(whole_number("type", required(j, "type"), 0, static_cast<std::uint64_t>(std::max(info.q - 2, 0))));
    form.hecke_operator = text_field(*eigenform, "operator", true);
    form.eigenvalue = text_field(*eigenform, "eigenvalue", true);
    form.combination = text_field(*eigenform, "combination", true);
    if (form.hecke_operator.empty() || form.eigenvalue.empty())
      throw SeriesInfoError("companion field \"eigenform\" lacks its \"operator\" or \"eigenvalue\"");
    info.eigenform = form;
  } else if (info.kind == FormKind::Eigenform) {
    throw SeriesInfoError("companion lacks \"eigenform\", which the kind eigenform needs (its operator, eigenvalue and "
                          "combination)");
  }
  info.program = text_field(j, "program");
  info.source = text_field(j, "source");
  info.created = text_field(j, "created");
  return info;
}

std::optional<SeriesInfo> describe_series_file(const std::string& path) {
  const std::string companion = companion_path(path);
  struct stat st {};
  if (::stat(companion.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw SeriesInfoError(companion + ": not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_companion_bytes)
      throw SeriesInfoError(companion + ": too large for a companion");
    std::ifstream in(companion, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) throw SeriesInfoError(companion + ": cannot be read");
    SeriesInfo info;
    try {
      info = decode_companion(text.str());
    } catch (const SeriesInfoError& e) {
      throw SeriesInfoError(companion + ": " + e.what());
    }
    const auto entry = describing_entry(path, companion, text.str());
    if (!entry) return info;
    try {
      return decode_companion(*entry);
    } catch (const SeriesInfoError& e) {
      throw SeriesInfoError(companion + ": \"previous\": " + e.what());
    }
  }
  if (const CatalogueEntry* entry = find_entry(base_name(path))) return catalogue_info(*entry);
  return std::nullopt;
}

}  // namespace vgen
