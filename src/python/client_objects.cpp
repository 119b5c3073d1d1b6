#include "python/client_objects.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace py = pybind11;

namespace vgen::python {
namespace {

[[noreturn]] void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

// A new list of n references to `value`.
py::list filled_list(std::size_t n, const py::handle& value) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
  if (list == nullptr) throw py::error_already_set();
  for (std::size_t i = 0; i < n; ++i) {
    Py_INCREF(value.ptr());
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), value.ptr());
  }
  return py::reinterpret_steal<py::list>(list);
}

// The dense list of the coefficients of T^0 .. T^degree (Python's small integers).
py::list dense_list(const FlatSeries& s, std::size_t i, const py::handle& zero) {
  py::list values = filled_list(static_cast<std::size_t>(s.degree(i)) + 1, zero);
  for (std::uint64_t k = s.offsets[i]; k < s.offsets[i + 1]; ++k) {
    PyObject* value = PyLong_FromLong(s.coefficients[k]);
    if (value == nullptr) throw py::error_already_set();
    PyObject*& slot = reinterpret_cast<PyListObject*>(values.ptr())->ob_item[s.exponents[k]];
    Py_DECREF(slot);
    slot = value;
  }
  return values;
}

// The dense coefficient lists of a series' coefficients, one at a time, in one list of
// zeros as long as the longest: coefficient i is shown as the list's first degree + 1
// entries (its size set to that), its non-zero entries set, and they are zeros again once
// the consumer (which copies what it keeps, as Sage's polynomial constructors do) is done.
// Each coefficient costs its non-zero terms, not its degree.
class DenseWindow {
 public:
  DenseWindow(const FlatSeries& s, const py::handle& zero) : s_(s), zero_(zero) {
    std::size_t longest = 0;
    for (std::size_t i = 0; i < s.size(); ++i) longest = std::max<std::size_t>(longest, s.degree(i) + std::size_t{1});
    list_ = filled_list(longest, zero);
    capacity_ = static_cast<Py_ssize_t>(longest);
  }
  DenseWindow(const DenseWindow&) = delete;
  DenseWindow& operator=(const DenseWindow&) = delete;
  ~DenseWindow() { Py_SET_SIZE(reinterpret_cast<PyVarObject*>(list_.ptr()), capacity_); }

  // consume(list) with the list showing coefficient i.
  template <class Consume>
  void show(std::size_t i, Consume consume) {
    PyObject** items = reinterpret_cast<PyListObject*>(list_.ptr())->ob_item;
    for (std::uint64_t k = s_.offsets[i]; k < s_.offsets[i + 1]; ++k) {
      PyObject* value = PyLong_FromLong(s_.coefficients[k]);  // a cached small integer
      Py_DECREF(items[s_.exponents[k]]);
      items[s_.exponents[k]] = value;
    }
    Py_SET_SIZE(reinterpret_cast<PyVarObject*>(list_.ptr()), static_cast<Py_ssize_t>(s_.degree(i)) + 1);
    struct Restore {
      DenseWindow& w;
      std::size_t i;
      ~Restore() {
        PyObject** items = reinterpret_cast<PyListObject*>(w.list_.ptr())->ob_item;
        for (std::uint64_t k = w.s_.offsets[i]; k < w.s_.offsets[i + 1]; ++k) {
          Py_DECREF(items[w.s_.exponents[k]]);
          Py_INCREF(w.zero_.ptr());
          items[w.s_.exponents[k]] = w.zero_.ptr();
        }
        Py_SET_SIZE(reinterpret_cast<PyVarObject*>(w.list_.ptr()), w.capacity_);
      }
    } restore{*this, i};
    consume(list_);
  }

 private:
  const FlatSeries& s_;
  py::handle zero_;
  py::list list_;
  Py_ssize_t capacity_ = 0;
};

py::list t_list(const SparseTPoly& c) {
  const py::int_ zero(0);
  py::list values = filled_list(c.empty() ? 0 : static_cast<std::size_t>(c.back().exponent) + 1, zero);
  for (const TTerm& t : c) values[t.exponent] = py::int_(t.coefficient);
  return values;
}

py::list x_list(const XPolynomial& f) {
  py::list values;
  for (const SparseTPoly& c : f) values.append(t_list(c));
  return values;
}

bool sage_loaded() { return py::module_::import("sys").attr("modules").contains("sage.all"); }

py::module_ sage_all() {
  try {
    return py::module_::import("sage.all");
  } catch (const py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    raise(PyExc_ImportError, "to_sage() needs Sage (sage.all), run on this python3: " + std::string(e.what()));
  }
}

py::object t_ring(const py::module_& sage, int p) { return sage.attr("PolynomialRing")(sage.attr("GF")(p), "T"); }

}  // namespace

py::object to_sage(const FlatSeries& s, const py::object& given) {
  const py::module_ sage = sage_all();
  const bool laurent = s.info.power_offset < 0;
  py::object ring = given;
  if (ring.is_none())
    ring = sage.attr(laurent ? "LaurentSeriesRing" : "PowerSeriesRing")(t_ring(sage, s.info.p), "S");
  const py::object base = ring.attr("base_ring")();
  if (py::int_(base.attr("characteristic")()).cast<int>() != s.info.p)
    raise(PyExc_ValueError, "the ring has characteristic " + std::string(py::str(base.attr("characteristic")())) +
                                ", the series " + std::to_string(s.info.p));
  // Our own ring's base is GF(p)[T] itself, which takes reduced integers unchecked.
  const py::object check = py::bool_(!given.is_none());
  if (laurent && !py::hasattr(ring, "power_series_ring"))
    raise(PyExc_ValueError, "the series starts at S^" + std::to_string(s.info.power_offset) +
                                ": give a Laurent series ring (LaurentSeriesRing)");
  const py::object power_ring = laurent ? ring.attr("power_series_ring")() : ring;
  const std::size_t length = s.info.whole_polynomial ? (s.size() ? s.powers.back() + std::size_t{1} : 0)
                                                     : static_cast<std::size_t>(s.info.precision - s.info.power_offset) + 1;
  const py::object zero = base(0);
  py::list coefficients = filled_list(length, zero);
  const py::int_ int_zero(0);
  DenseWindow window(s, int_zero);
  for (std::size_t i = 0; i < s.size() && s.powers[i] < length; ++i) {
    // Ctrl-C during a long hand-off.
    if (i % 256 == 255 && PyErr_CheckSignals() != 0) throw py::error_already_set();
    window.show(i, [&](const py::list& values) {
      py::object c = base(values, py::arg("check") = check);
      PyObject*& slot = reinterpret_cast<PyListObject*>(coefficients.ptr())->ob_item[s.powers[i]];
      Py_DECREF(slot);
      slot = c.release().ptr();
    });
  }
  py::object series = s.info.whole_polynomial ? power_ring(coefficients)
                                              : power_ring(coefficients, py::arg("prec") = length);
  if (laurent) return ring(series, s.info.power_offset);
  return series;
}

py::object to_pari(const FlatSeries& s) {
  py::object pari;
  try {
    pari = py::module_::import("cypari2").attr("Pari")();
  } catch (const py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    raise(PyExc_ImportError, "to_pari() needs cypari2 (Debian's python3-cypari2, shipped with Sage)");
  }
  const py::object one = pari.attr("Mod")(1, s.info.p);
  // S of higher priority than T, so that the series has polynomials in T as coefficients.
  const py::object variable = pari("varhigher(\"S\", 'T)");
  const std::size_t length = s.info.whole_polynomial ? (s.size() ? s.powers.back() + std::size_t{1} : 0)
                                                     : static_cast<std::size_t>(s.info.precision - s.info.power_offset) + 1;
  const py::object zero = pari(0);
  py::list coefficients = filled_list(length, zero);
  const py::int_ int_zero(0);
  for (std::size_t i = 0; i < s.size() && s.powers[i] < length; ++i) {
    py::list values = dense_list(s, i, int_zero);
    values.attr("reverse")();
    coefficients[s.powers[i]] = pari.attr("Pol")(values, "T") * one;
  }
  py::object series = s.info.whole_polynomial ? pari.attr("Pol")(coefficients.attr("__reversed__")(), variable)
                                              : pari.attr("Ser")(coefficients, variable, length);
  if (s.info.power_offset != 0) series = series * variable.attr("__pow__")(s.info.power_offset);
  return series;
}

py::object matrix_object(const HeckeMatrixResult& r) {
  py::list rows;
  for (const auto& row : r.rows) {
    py::list values;
    for (const SparseTPoly& c : row) values.append(t_list(c));
    rows.append(values);
  }
  if (!sage_loaded()) return rows;
  const py::module_ sage = sage_all();
  const py::object ring = t_ring(sage, r.p);
  py::list entries;
  for (const py::handle row : rows) {
    py::list values;
    for (const py::handle c : row) values.append(ring(c));
    entries.append(values);
  }
  return sage.attr("matrix")(ring, static_cast<py::ssize_t>(r.rows.size()), static_cast<py::ssize_t>(r.rows.size()), entries);
}

namespace {

py::object x_object(const py::module_& sage, const XPolynomial& f, int p) {
  const py::object ring = t_ring(sage, p);
  py::list values;
  for (const SparseTPoly& c : f) values.append(ring(t_list(c)));
  return sage.attr("PolynomialRing")(ring, "X")(values);
}

}  // namespace

py::object charpoly_object(const HeckeMatrixResult& r) {
  if (!sage_loaded()) return x_list(r.charpoly);
  return x_object(sage_all(), r.charpoly, r.p);
}

namespace {

py::object factorisation_object(const std::vector<std::pair<XPolynomial, int>>& factors, int p) {
  py::list list;
  if (!sage_loaded()) {
    for (const auto& [f, multiplicity] : factors) list.append(py::make_tuple(x_list(f), multiplicity));
    return list;
  }
  const py::module_ sage = sage_all();
  for (const auto& [f, multiplicity] : factors) list.append(py::make_tuple(x_object(sage, f, p), multiplicity));
  return sage.attr("Factorization")(list);
}

}  // namespace

py::object factors_object(const HeckeMatrixResult& r) { return factorisation_object(r.factors, r.p); }

py::object new_factors_object(const HeckeMatrixResult& r) {
  return r.new_factors ? factorisation_object(*r.new_factors, r.p) : py::none();
}

py::object eigenforms_object(const HeckeMatrixResult& r) {
  if (!r.eigenforms) return py::none();
  const bool sage = sage_loaded();
  const py::module_ all = sage ? sage_all() : py::module_();
  const py::object t = sage ? t_ring(all, r.p) : py::object();
  const py::object theta = sage ? all.attr("PolynomialRing")(t, "theta") : py::object();
  const auto in_t = [&](const SparseTPoly& c) -> py::object { return sage ? t(t_list(c)) : py::object(t_list(c)); };
  py::list spaces;
  for (const EigenspaceResult& space : *r.eigenforms) {
    const bool linear = space.factor.size() == 2;
    py::list vectors;
    for (const EigenvectorResult& v : space.vectors) {
      py::list coordinates;
      for (const XPolynomial& c : v.coordinates) {
        if (linear) {
          coordinates.append(in_t(c[0]));
          continue;
        }
        py::list values;
        for (const SparseTPoly& a : c) values.append(in_t(a));
        coordinates.append(sage ? theta(values) : py::object(values));
      }
      py::dict vector;
      vector["coordinates"] = coordinates;
      vector["form"] = v.form;
      vector["series"] = v.series ? py::cast(v.series) : py::none();
      vectors.append(vector);
    }
    py::dict entry;
    entry["factor"] = sage ? x_object(all, space.factor, r.p) : py::object(x_list(space.factor));
    entry["eigenvalue"] = space.eigenvalue ? in_t(*space.eigenvalue) : py::none();
    entry["dimension"] = space.dimension;
    entry["vectors"] = vectors;
    spaces.append(entry);
  }
  return spaces;
}

py::object modular_polynomial_object(const ModularPolynomialResult& r) {
  py::dict terms;
  for (std::size_t m = 0; m < r.a.size(); ++m)
    for (std::size_t n = 0; n < r.a[m].size(); ++n)
      if (!r.a[m][n].empty()) terms[py::make_tuple(m, n)] = t_list(r.a[m][n]);
  if (!sage_loaded()) return terms;
  const py::module_ sage = sage_all();
  const py::object ring = t_ring(sage, r.p);
  py::dict coefficients;
  for (const auto& [mn, c] : terms) coefficients[mn] = ring(c);
  return sage.attr("PolynomialRing")(ring, py::make_tuple("X", "Y"))(coefficients);
}

}  // namespace vgen::python
