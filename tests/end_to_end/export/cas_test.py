#!/usr/bin/env python3
"""Exports of catalogue files read back by the systems they are for.

    cas_test.py sage|gp|json|gp-eigenform VELKOR_GEN SCHEMA_DOC

Generates a table of catalogue files (every kind for q = 2, 3, 4, and h_5 as the
large one) with the built velkor-gen into a scratch folder, exports them, and
  sage: loads every Sage export in one Sage process (load(), and exec in plain
        Python for a few), reads back every coefficient and compares it with the
        file; checks U * U^-1 = 1 + O(S^(N+1)) in Sage;
  gp:   reads every GP export in one gp process, compares every coefficient, and
        checks h~ * U = Frob^2(U) + O(S^(N+1)) in GP;
  json: validates every JSON export against the schema of docs/series-json.md and
        compares its terms and the CSV rows with the file.
  gp-eigenform: reads the eigenform of T_T on M_{22,1} (q = 3) as `hecke-matrix
        --eigenform-output` writes it in the gp format, compares it with the velkor
        file written beside it, and checks in GP that it is the published combination
        g^9 h + (T^9 - T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5 of g and h = -u h~ (from
        `series g` and `series h`, exported to GP).
In both systems the user's own P, T, S, F, R and u are set before the first export
is loaded and must be unchanged after the last; every export defines its own name,
so the ones loaded first are compared again at the end; a Hecke image (Sage) loads
under its own name beside its form; and the classical u-expansions (h, Delta, j, g
from `velkor-gen series --normalisation classical`) are compared with the published
values of docs' math notes, converted to u (h = -u h~, Delta = -S Delta~, j as it is).
The file is read here with a reader of its own, so that the comparison shares no
code with velkor-gen; two copies of the h_3 export with one fault each (a changed
coefficient, a precision one too high) must fail the comparison in Sage and GP. A Laurent series (j, from S^-1) described by a companion
file goes through every format too. Without its system the test fails when CI is
set and is skipped (exit code 77) otherwise.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
DELTA_POWER = {2: 10, 3: 7, 4: 6, 5: 6}

# (file, extra export options); P5_4 is whole of T-degree 372372: only its start.
TABLE = [
    ("P5_2", []), ("U2_2", []), ("U3_2", []), ("U4_2", []), ("U5_2", []), ("U^-1_2", []), ("Delta~_2", []),
    ("P5_3", []), ("U2_3", []), ("U3_3", []), ("U4_3", []), ("U^-1_3", []), ("h_3", []), ("Delta~_3", []),
    ("P5_4", ["--to", "4096"]), ("U2_4", []), ("U3_4", []), ("U4_4", []), ("U^-1_4", []), ("h_4", []),
    ("Delta~_4", []),
    ("h_5", []),
]
# GP holds every coefficient of T as an object of its own (72 bytes, zeros too):
# the whole P5_3 (16 million of them) and U4_4 (14 million) are left to Sage.
GP_OMITS = {"P5_3", "U4_4"}


# The published values (math.md) as u-expansions, S = u^(q-1): (series arguments, name,
# O-term exponent, {power of u: {T-exponent: coefficient}}); {} is a zero coefficient.
# h~ (q = 3) = 1 + S^2 + (2T^3+T) S^3 + S^4 + (T^3+2T) S^5 + (T^6+T^4+T^2+1) S^6 + ...,
# at S^19 T^9+2T^3, at S^29 2T^27+T^9+T^3+2T; Delta~ (q = 3) = 1 + 2 S^2 + ..., at S^18
# T^18+2T^12+2T^10+T^4+1, at S^27 2T^27+2T^3+2T, at S^350 2T^252+T^246+2T^90+T^84+2T^36
# +T^30+T^18+T^12+T^6; h~ = Delta~ (q = 2) = 1 + S + (T^2+T+1) S^2 + S^3 + (T^4+T+1) S^4
# + (T^4+T^2) S^5 + (T^6+T^5+T^4+T^3+1) S^6; -S j (q = 3) = 1 + (2T^3+T) S + S^2 +
# (2T^9+2T^3+2T) S^3; g (q = 3) = 1 + (2T^3+T) S + ...
H2 = {1: {0: 1}, 2: {0: 1}, 3: {0: 1, 1: 1, 2: 1}, 4: {0: 1}, 5: {0: 1, 1: 1, 4: 1}, 6: {2: 1, 4: 1},
      7: {0: 1, 3: 1, 4: 1, 5: 1, 6: 1}}
PUBLISHED = [
    (["h", "-q", "3", "--to", "29"], "h_3", 61,
     {1: {0: 2}, 3: {}, 4: {}, 5: {0: 2}, 7: {1: 2, 3: 1}, 9: {0: 2}, 11: {1: 1, 3: 2}, 13: {0: 2, 2: 2, 4: 2, 6: 2},
      39: {3: 1, 9: 2}, 59: {1: 1, 3: 2, 9: 2, 27: 1}}),
    (["Delta", "-q", "3", "--to", "350"], "Delta_3", 704,
     {2: {0: 2}, 4: {}, 6: {0: 1}, 38: {0: 2, 4: 2, 10: 1, 12: 1, 18: 2}, 56: {1: 1, 3: 1, 27: 1},
      702: {6: 2, 12: 2, 18: 2, 30: 2, 36: 1, 84: 2, 90: 1, 246: 2, 252: 1}}),
    (["h", "-q", "2", "--to", "6"], "h_2", 8, H2),
    (["Delta", "-q", "2", "--to", "6"], "Delta_2", 8, H2),
    # Named apart from the j_3 in S that laurent_case exports under the default name.
    (["j", "-q", "3", "--to", "2", "--name", "ju_3"], "ju_3", 6, {-2: {0: 2}, -1: {}, 0: {1: 2, 3: 1}, 2: {0: 2}, 4: {1: 1, 3: 1, 9: 1}}),
    (["g", "-q", "3", "--to", "1"], "g_3", 4, {0: {0: 1}, 2: {1: 1, 3: 2}}),
]
# What a user holds before loading the exports; they must be left as they are.
USER_VALUES = [("P", 7), ("T", 11), ("S", 13), ("F", 17), ("R", 19), ("u", 23)]


def export_published(gen, folder, fmt):
    """The classical series of PUBLISHED, each exported by `series` into its own file."""
    paths = []
    for arguments, name, _, _ in PUBLISHED:
        target = os.path.join(folder, "published-%s.%s" % (name, fmt))
        result = subprocess.run([gen, "series"] + arguments + ["--normalisation", "classical", "--format", fmt,
                                                              "-o", target], capture_output=True, text=True)
        if result.returncode != 0:
            fail("series %s --normalisation classical: exit %d: %s" % (" ".join(arguments), result.returncode,
                                                                      result.stderr))
        paths.append(target)
    return paths


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def need(program):
    path = shutil.which(program)
    if path:
        return path
    if os.environ.get("CI"):
        fail(program + " is not installed (scripts/install-deps installs it); CI needs it")
    print("SKIP: " + program + " is not installed; scripts/install-deps installs it")
    sys.exit(SKIP)


def read_series(path):
    """{power: {T-exponent: coefficient}} of a series data file."""
    data = open(path, "rb").read()
    count = struct.unpack_from("<H", data, 0)[0]
    powers = struct.unpack_from("<%dI" % count, data, 2)
    at = 2 + 4 * count
    series = {}
    for n in powers:
        m = struct.unpack_from("<H", data, at)[0]
        exponents = struct.unpack_from("<%dI" % m, data, at + 2)
        coefficients = data[at + 2 + 4 * m: at + 2 + 5 * m]
        series[n] = dict(zip(exponents, coefficients))
        at += 2 + 5 * m
    if at != len(data):
        fail(path + ": trailing bytes")
    return series


def identifier(name):
    """The name an export of the catalogue file defines by default."""
    return name.replace("U^-1", "Uinv").replace("Delta~", "Deltatilde").replace("h_", "htilde_")


def expected_precision(name, series, options):
    """(precision N, whole) as the export must state it."""
    if "--to" in options:
        return int(options[options.index("--to") + 1]), False
    q = int(name.split("_")[1])
    if name.startswith("P5") or re.match(r"U\d_", name):
        return max(series), True
    k = DELTA_POWER[q]
    return (q ** k if name.startswith("Delta") else q ** (k - 1)), False


class Case:
    def __init__(self, folder, name, options, offset=0):
        self.name, self.options, self.offset = name, options, offset
        self.path = os.path.join(folder, name)
        self.id = identifier(name) if offset == 0 else name
        stored = read_series(self.path)
        self.terms = {n + offset: c for n, c in stored.items()}
        if offset == 0:
            self.precision, self.whole = expected_precision(name, stored, options)
        else:
            self.precision, self.whole = max(self.terms), False
        self.terms = {n: c for n, c in self.terms.items() if n <= self.precision}


def export(gen, case, fmt, out):
    target = os.path.join(out, case.id + "." + fmt)
    result = subprocess.run([gen, "export", case.path, "--format", fmt, "-o", target] + case.options,
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("export of %s as %s: exit %d: %s" % (case.name, fmt, result.returncode, result.stderr))
    return target


def compare(case, system, precision_seen, terms_seen):
    expected = ("whole" if case.whole else "prec %d" % (case.precision + 1))
    if precision_seen != expected:
        fail("%s in %s: %s, expected %s" % (case.name, system, precision_seen, expected))
    if terms_seen != case.terms:
        wrong = sorted(set(terms_seen) ^ set(case.terms)) or \
            [n for n in sorted(case.terms) if terms_seen.get(n) != case.terms[n]]
        fail("%s in %s: coefficients differ from the file, first at S^%d" % (case.name, system, wrong[0]))


def parse_dump(text, system, name):
    """'prec N' or 'whole', then lines 'n e1,e2,... c1,c2,...'."""
    lines = text.split("\n")
    terms = {}
    for line in lines[1:]:
        if not line.strip():
            continue
        n, exponents, coefficients = re.sub(r"[\[\]]", "", line).replace(", ", ",").split(" ")
        terms[int(n)] = dict(zip(map(int, exponents.split(",")), map(int, coefficients.split(","))))
    return lines[0].strip(), terms


def export_pair(gen, cases, fmt, folder):
    """U2_3 and h_3 in one script, as export writes several files to standard output."""
    pair = [c for c in cases if c.name in ("U2_3", "h_3")]
    result = subprocess.run([gen, "export"] + [c.path for c in pair] + ["--format", fmt], capture_output=True)
    if result.returncode != 0:
        fail("export of two files to standard output: " + result.stderr.decode())
    target = os.path.join(folder, "pair." + fmt)
    open(target, "wb").write(result.stdout)
    return target, pair


def manifest(case):
    """The facts of a case for the Sage driver, as a Python literal."""
    return repr({"name": case.name, "file": case.path, "offset": case.offset, "precision": case.precision,
                 "whole": case.whole})


def mutants(exported, precision):
    """Two copies of an export, each with one fault: a changed coefficient of its last
    term (1 <-> 2, so for p = 3), and a precision one too high."""
    text = open(exported).read()
    at = text.rindex("velkor_T(") if exported.endswith(".gp") else text.rindex('= t("')
    line_end = text.index("\n", at)
    line = text[at:line_end]
    digit = max(line.rfind('"1'), line.rfind('"2'), line.rfind("[1"), line.rfind("[2"))
    changed_line = line[:digit + 1] + ("2" if line[digit + 1] == "1" else "1") + line[digit + 2:]
    base, ending = os.path.splitext(exported)
    paths = [base + "-coefficient" + ending, base + "-precision" + ending]
    open(paths[0], "w").write(text[:at] + changed_line + text[line_end:])
    bound = str(precision + 1)
    open(paths[1], "w").write(re.sub(r"\b%s\b" % bound, str(precision + 2), text))
    return paths


def series_text(gen, kind, q, to):
    """[(power, [(T-exponent, coefficient)])] of `series KIND -q Q --to N --format text`."""
    text = subprocess.run([gen, "series", kind, "-q", str(q), "--to", str(to), "--format", "text"],
                          capture_output=True, text=True, check=True).stdout
    terms = []
    for block in filter(str.strip, text.split("\n\n")[1:]):
        heading, polynomial = block.strip().split("\n")
        coefficient = []
        for monomial in polynomial.split(" + "):
            value, _, power = monomial.partition("T")
            exponent = 0 if not _ else int(power[1:]) if power.startswith("^") else 1
            coefficient.append((exponent, int(value.strip() or 1)))
        terms.append((int(heading[2:]), coefficient))
    return terms


def laurent_case(gen, folder):
    """j for q = 3 through S^3, a Laurent series from S^-1: computed by series (whose
    velkor format holds no negative power), stored as S j with power offset -1 and
    described by its companion, as a velkor-format copy of j would be."""
    path = os.path.join(folder, "jlike")
    terms = [(n + 1, c) for n, c in series_text(gen, "j", 3, 3)]
    data = struct.pack("<H", len(terms)) + b"".join(struct.pack("<I", n) for n, _ in terms)
    for _, c in terms:
        data += struct.pack("<H", len(c)) + b"".join(struct.pack("<I", e) for e, _ in c) + bytes(v for _, v in c)
    open(path, "wb").write(data)
    meta = {"format": "velkor-series-meta/1", "kind": "j", "q": 3, "p": 3, "d": None, "precision": 3,
            "whole_polynomial": False, "power_offset": -1, "program": "test", "source": "cas_test.py",
            "created": "2026-12-24T00:00:00Z"}
    open(path + ".meta.json", "w").write(json.dumps(meta))
    case = Case(folder, "jlike", [], offset=-1)
    case.id = "j_3"
    return case


# The Sage side compares whole polynomials in T, built here from the file's bytes:
# reading 16 million coefficients back one by one takes Sage a minute.
SAGE_CHECK = r"""
import json, struct, sys
from sage.all import *  # what a Sage session has: load() runs the preparsed script in it

def difference(f, case):
    # Where f differs from the file, or None.
    seen = "whole" if f.prec() == infinity else "prec %d" % f.prec()
    expected = "whole" if case["whole"] else "prec %d" % (case["precision"] + 1)
    if seen != expected:
        return "%s in Sage: %s, expected %s" % (case["name"], seen, expected)
    R = f.base_ring()
    Z = PolynomialRing(ZZ, "T")
    file_terms = {n + case["offset"]: R(Z(c)) for n, c in read_series(case["file"]).items()
                  if n + case["offset"] <= case["precision"]}
    terms = (f.laurent_polynomial() if hasattr(f, "laurent_polynomial") else f).dict()
    if terms != file_terms:
        wrong = [n for n in sorted(set(terms) | set(file_terms)) if terms.get(n) != file_terms.get(n)]
        return "%s in Sage: coefficients differ from the file, first at S^%d" % (case["name"], wrong[0])
    return None

def check(f, case):
    problem = difference(f, case)
    if problem:
        print("FAIL: " + problem); sys.exit(1)

def check_mutant(f, case):
    if not difference(f, case):
        print("FAIL: a changed export of %s passed for the file" % case["name"]); sys.exit(1)
    print("mutant caught: " + difference(f, case))

def check_inverse(u, inverse, name):
    n = inverse.prec()
    product = inverse.parent()(u.truncate(n), n) * inverse
    if product.prec() != n or (product - 1).valuation() < n:
        print("FAIL: identity: U * U^-1 is not 1 + O(S^%d) for %s" % (n, name)); sys.exit(1)
    print("identity holds: U * U^-1 = 1 + O(S^%d) for %s" % (n, name))

def check_published(f, name, o_term, expected):
    R = f.base_ring()
    if str(f.parent().gen()) != "u" or f.prec() != o_term:
        print("FAIL: %s in Sage: in %s + O(%s^%s), expected u and O(u^%d)"
              % (name, f.parent().gen(), f.parent().gen(), f.prec(), o_term)); sys.exit(1)
    for n, c in expected.items():
        if f[n] != R(c):
            print("FAIL: %s in Sage: the coefficient of u^%d is %s, published %s" % (name, n, f[n], R(c))); sys.exit(1)
    print("published values hold: " + name)
"""


def run_sage(gen, cases, folder):
    sage = need("sage")
    import inspect
    script = [SAGE_CHECK, inspect.getsource(read_series).replace("fail(", "sys.exit(")]
    script.append("\n".join("%s = %d" % user for user in USER_VALUES))
    for case in cases:
        exported = export(gen, case, "sage", folder)
        script.append("load(%r)\ncheck(%s, %s)" % (exported, case.id, manifest(case)))
        # A few in plain Python, with Sage imported: no preparser.
        if case in cases[:3] + cases[-1:]:
            script.append("del %s\nexec(open(%r).read())\ncheck(%s, %s)" % (case.id, exported, case.id, manifest(case)))
    pair, both = export_pair(gen, cases, "sage", folder)
    script.append("del U2_3, htilde_3\nload(%r)\n" % pair + "\n".join("check(%s, %s)" % (c.id, manifest(c)) for c in both))
    for q in (2, 3, 4):
        script.append("check_inverse(P5_%d, Uinv_%d, 'q = %d')" % (q, q, q))
    h3 = next(c for c in cases if c.name == "h_3")
    # The Hecke image of h~ comes under a name of its own, beside h~ itself.
    image = os.path.join(folder, "hecke.sage")
    subprocess.run([gen, "hecke", "-P", "T^2 + 1", h3.path, "--format", "sage", "-o", image], check=True)
    script.append("load(%r)\ncheck(htilde_3, %s)\n" % (image, manifest(h3)) +
                  "assert T_T2p1_htilde_3.parent() is htilde_3.parent() and T_T2p1_htilde_3 != htilde_3\n"
                  "print('the Hecke image loads beside its form')")
    for path, (_, name, o_term, expected) in zip(export_published(gen, folder, "sage"), PUBLISHED):
        script.append("load(%r)\ncheck_published(%s, %r, %d, %r)" % (path, name, name, o_term, expected))
    # Every export loaded before is still what it was, and so are the user's own names.
    script.append("\n".join("check(%s, %s)" % (c.id, manifest(c)) for c in cases if c.name not in GP_OMITS))
    script.append("assert (%s) == (%s), 'the user variables changed'\nprint('user variables intact')"
                  % (", ".join(n for n, _ in USER_VALUES), ", ".join(str(v) for _, v in USER_VALUES)))
    for mutant in mutants(os.path.join(folder, "htilde_3.sage"), h3.precision):
        script.append("load(%r)\ncheck_mutant(htilde_3, %s)" % (mutant, manifest(h3)))
    script.append('print("%d Sage exports equal to their files")' % len(cases))
    driver = os.path.join(folder, "driver.py")
    open(driver, "w").write("\n".join(script) + "\n")
    result = subprocess.run([sage, "-python", driver], capture_output=True, text=True)
    print(result.stdout, end="")
    if result.returncode != 0:
        fail("sage: exit %d\n%s" % (result.returncode, result.stderr[-3000:]))
    if (result.stdout.count("identity holds") != 3 or result.stdout.count("mutant caught") != 2 or
            result.stdout.count("published values hold") != len(PUBLISHED) or "user variables intact" not in result.stdout
            or "the Hecke image loads beside its form" not in result.stdout):
        fail("sage: the identities, the published values, the user's variables or the changed exports were not all "
             "checked")


GP_DUMP = r'''
velkor_dump(f, target) =
{
  my(lo, hi, c, v, idx, s = variable(f));
  if (type(f) == "t_SER",
    write(target, "prec ", serprec(f, s)); lo = valuation(f, s); hi = serprec(f, s) - 1,
    write(target, "whole"); lo = 0; hi = poldegree(f, s));
  for (n = lo, hi,
    c = polcoef(f, n, s);
    if (c != 0,
      v = lift(Vecrev(c)); idx = Vec(select(x -> x != 0, v, 1));
      write(target, n, " ", apply(i -> i - 1, idx), " ", vecextract(v, idx))));
}
velkor_frob2(f, q) = my(s = variable(f)); subst(subst(f, 'T, 'T^(q^2)), s, s^(q^2));
velkor_check_h(h, U, q) =
{
  my(s = variable(h), n = serprec(h, s), d = h * U - velkor_frob2(U, q));
  if (d == 0 && serprec(d, s) == n,
    print("identity holds: h * U = Frob^2(U) + O(S^", n, ") for q = ", q),
    print("identity fails for q = ", q); quit(1));
}
velkor_coefficient(f, name, n, expected) =
{
  if (lift(polcoef(f, n, variable(f))) != expected,
    print("FAIL: ", name, " in GP: the coefficient of u^", n, " is ", lift(polcoef(f, n, variable(f))),
          ", published ", expected); quit(1));
}
'''


def gp_polynomial(coefficients):
    """{e: c} as a GP polynomial in the variable 'T (the user's T holds a number)."""
    return " + ".join("%d*'T^%d" % (c, e) for e, c in sorted(coefficients.items())) or "0"


def run_gp(gen, cases, folder):
    gp = need("gp")
    script = [GP_DUMP.replace("\n  ", " ").replace("\n}", " }").replace("{\n", "{ ")]
    script.append(" ".join("%s = %d;" % user for user in USER_VALUES))
    for case in cases:
        if case.name in GP_OMITS:
            continue
        exported = export(gen, case, "gp", folder)
        script.append('read("%s"); velkor_dump(%s, "%s");' % (exported, case.id, exported + ".dump"))
    pair, both = export_pair(gen, cases, "gp", folder)
    script.append('kill(U2_3); kill(htilde_3); read("%s"); velkor_dump(U2_3, "%s"); velkor_dump(htilde_3, "%s");'
                  % (pair, pair + ".U2_3", pair + ".htilde_3"))
    for q in (3, 4):
        n = q ** (DELTA_POWER[q] - 1)
        u = Case(folder, "P5_%d" % q, ["--to", str(n)])
        u.id = "P5_%d-start" % q  # the file; the series in it is P5_q, up to S^n
        script.append('read("%s"); velkor_check_h(htilde_%d, P5_%d, %d);' % (export(gen, u, "gp", folder), q, q, q))
    for path, (_, name, o_term, expected) in zip(export_published(gen, folder, "gp"), PUBLISHED):
        script.append('read("%s"); if (Str(variable(%s)) != "u" || serprec(%s, variable(%s)) != %d, '
                      'print("FAIL: %s in GP: not in u + O(u^%d)"); quit(1));' % (path, name, name, name, o_term, name, o_term))
        script.append(" ".join('velkor_coefficient(%s, "%s", %d, %s);' % (name, name, n, gp_polynomial(c))
                               for n, c in expected.items()) + ' print("published values hold: %s");' % name)
    # Every export read before is still what it was (but the P5_q that the identity
    # checks read again, to a lower precision), and so are the user's own names.
    again = [c for c in cases if c.name not in GP_OMITS and c.name not in ("P5_3", "P5_4")]
    for case in again:
        script.append('velkor_dump(%s, "%s");' % (case.id, os.path.join(folder, case.id + ".gp.again")))
    script.append('if ([%s] != [%s], print("FAIL: the user variables changed"); quit(1)); print("user variables intact");'
                  % (", ".join(n for n, _ in USER_VALUES), ", ".join(str(v) for _, v in USER_VALUES)))
    h3 = next(c for c in cases if c.name == "h_3")
    for mutant in mutants(os.path.join(folder, "htilde_3.gp"), h3.precision):
        script.append('read("%s"); velkor_dump(htilde_3, "%s");' % (mutant, mutant + ".dump"))
    script.append("quit(0);")
    driver = os.path.join(folder, "driver.gp")
    open(driver, "w").write("\n".join(script) + "\n")
    result = subprocess.run([gp, "-q", "-f", "-D", "parisizemax=2G", driver], capture_output=True, text=True,
                            stdin=subprocess.DEVNULL)
    print(result.stdout, end="")
    # gp reports errors and warnings alike with "***"; growing its stack is no fault.
    errors = [line for line in (result.stderr + result.stdout).split("\n") if "***" in line and "Warning" not in line]
    if result.returncode != 0 or errors:
        fail("gp: exit %d\n%s%s" % (result.returncode, result.stdout[-2000:], result.stderr[-2000:]))
    for case in cases:
        if case.name not in GP_OMITS:
            compare(case, "GP", *parse_dump(open(os.path.join(folder, case.id + ".gp.dump")).read(), "GP", case.name))
    for case in again:
        compare(case, "GP, after all the others", *parse_dump(open(os.path.join(folder, case.id + ".gp.again")).read(),
                                                              "GP", case.name))
    for case in both:
        compare(case, "GP, two in one script", *parse_dump(open(pair + "." + case.id).read(), "GP", case.name))
    for mutant in mutants(os.path.join(folder, "htilde_3.gp"), h3.precision):
        precision, terms = parse_dump(open(mutant + ".dump").read(), "GP", "h_3")
        if precision == "prec %d" % (h3.precision + 1) and terms == h3.terms:
            fail("a changed GP export of h_3 passed for the file: " + mutant)
    if (result.stdout.count("identity holds") != 2 or result.stdout.count("published values hold") != len(PUBLISHED)
            or "user variables intact" not in result.stdout):
        fail("gp: the identities, the published values or the user's variables were not all checked")


# The eigenform u F(S) = g^9 h + c3 g^5 h^3 + c5 g h^5 with h = -u h~, S = u^2:
# F = -(g^9 h~ + c3 S g^5 h~^3 + c5 S^2 g h~^5).
GP_EIGENFORM = r'''
velkor_combination = -(g_3^9 * htilde_3 + ('T^9 - 'T^3) * S * g_3^5 * htilde_3^3 + ('T^18 + 'T^12 + 'T^6) * S^2 * g_3 * htilde_3^5);
if (variable(eigenform_T_T_22_1_3) != variable(g_3) || serprec(eigenform_T_T_22_1_3, variable(g_3)) != 31,
  print("FAIL: the eigenform is not in the variable of g through O(S^31)"); quit(1));
if (eigenform_T_T_22_1_3 - velkor_combination != 0,
  print("FAIL: the eigenform is not g^9 h + (T^9 - T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5"); quit(1));
print("the eigenform is the published combination of g and h through S^30");
'''


def run_gp_eigenform(gen, folder):
    gp = need("gp")
    prefix = os.path.join(folder, "ef")
    for extra in ([], ["--eigenform-format", "gp"]):
        subprocess.run([gen, "hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--eigenforms", "--to", "30",
                        "--eigenform-output", prefix + ("-gp" if extra else "")] + extra,
                       check=True, capture_output=True)
    forms = []
    for kind in ("g", "h"):
        target = os.path.join(folder, kind + ".gp")
        subprocess.run([gen, "series", kind, "-q", "3", "--to", "30", "--format", "gp", "-o", target], check=True)
        forms.append(target)
    dump = prefix + ".dump"
    script = [GP_DUMP.replace("\n  ", " ").replace("\n}", " }").replace("{\n", "{ ")]
    script += ['read("%s");' % path for path in forms + [prefix + "-gp.1"]]
    script.append("S = variable(g_3);")
    script.append(GP_EIGENFORM.replace("\n  ", " "))
    script.append('velkor_dump(eigenform_T_T_22_1_3, "%s");' % dump)
    script.append("quit(0);")
    driver = os.path.join(folder, "eigenform.gp")
    open(driver, "w").write("\n".join(script) + "\n")
    result = subprocess.run([gp, "-q", "-f", driver], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    print(result.stdout, end="")
    errors = [line for line in (result.stderr + result.stdout).split("\n") if "***" in line and "Warning" not in line]
    if result.returncode != 0 or errors or "published combination" not in result.stdout:
        fail("gp: exit %d\n%s%s" % (result.returncode, result.stdout[-2000:], result.stderr[-2000:]))
    precision, terms = parse_dump(open(dump).read(), "GP", "the eigenform")
    stored = read_series(prefix + ".1")
    if precision != "prec 31" or terms != stored:
        fail("the GP eigenform differs from its velkor file (%s)" % precision)


def schema_from(doc):
    blocks = re.findall(r"```json\n(.*?)```", open(doc).read(), re.S)
    schemas = [json.loads(b) for b in blocks if '"$schema"' in b]
    if len(schemas) != 1:
        fail(doc + ": expected one schema block")
    return schemas[0]


def run_json(gen, cases, folder, doc):
    try:
        import jsonschema
    except ImportError:
        if os.environ.get("CI"):
            fail("python3-jsonschema is not installed; CI needs it")
        print("SKIP: python3-jsonschema is not installed")
        sys.exit(SKIP)
    validator = jsonschema.Draft7Validator(schema_from(doc))
    for case in cases:
        exported = json.load(open(export(gen, case, "json", folder)))
        errors = sorted(validator.iter_errors(exported), key=lambda e: e.path)
        if errors:
            fail("%s: the JSON export breaks the schema: %s" % (case.name, errors[0].message))
        terms = {}
        last = None
        for n, exponents, coefficients in exported["terms"]:
            if last is not None and n <= last or len(exponents) != len(coefficients) or n > exported["precision"]:
                fail("%s: term at S^%d out of order, unpaired or beyond the precision" % (case.name, n))
            if any(c >= exported["p"] for c in coefficients):
                fail("%s: a coefficient at S^%d is not below p" % (case.name, n))
            terms[n], last = dict(zip(exponents, coefficients)), n
        seen = "whole" if exported["whole_polynomial"] else "prec %d" % (exported["precision"] + 1)
        compare(case, "JSON", seen, terms)
        source = exported["provenance"]["source_file"]
        import hashlib
        if source["sha256"] != hashlib.sha256(open(case.path, "rb").read()).hexdigest():
            fail("%s: the JSON names a wrong SHA-256" % case.name)
        rows = open(export(gen, case, "csv", folder)).read().split("\n")
        facts = dict(word.split("=", 1) for word in rows[0].split()[2:]) if rows[0].startswith("# velkor-csv/1 ") else {}
        if (facts.get("kind") != exported["kind"] or facts.get("q") != str(exported["q"]) or
                facts.get("p") != str(exported["p"]) or facts.get("precision") != str(exported["precision"]) or
                facts.get("normalisation") != "tilde" or facts.get("name") != case.id):
            fail("%s: the CSV's first line does not name kind, q, p, normalisation and precision: %r" % (case.name, rows[0]))
        if rows[1] != "n,e,c" or rows[-1] != "":
            fail("%s: CSV header or end wrong" % case.name)
        csv_terms = {}
        for row in rows[2:-1]:
            n, e, c = map(int, row.split(","))
            csv_terms.setdefault(n, {})[e] = c
        compare(case, "CSV", seen, csv_terms)
    # The classical u-expansions: valid too, in u, with the published coefficients.
    for path, (_, name, o_term, expected) in zip(export_published(gen, folder, "json"), PUBLISHED):
        exported = json.load(open(path))
        errors = sorted(validator.iter_errors(exported), key=lambda e: e.path)
        if errors:
            fail("%s: the classical JSON export breaks the schema: %s" % (name, errors[0].message))
        terms = {n: dict(zip(e, c)) for n, e, c in exported["terms"]}
        if (exported["name"], exported["normalisation"], exported["variables"]["series"], exported["precision"]) != \
                (name, "classical", "u", o_term - 1):
            fail("%s: the classical JSON export says %r" % (name, {k: exported[k] for k in ("name", "normalisation",
                                                                                             "variables", "precision")}))
        for n, c in expected.items():
            if terms.get(n, {}) != c:
                fail("%s in JSON: the coefficient of u^%d is %r, published %r" % (name, n, terms.get(n, {}), c))
    # An eigenform of hecke-matrix, of the kind eigenform, exports as any series does.
    prefix = os.path.join(folder, "schema-eigenform")
    subprocess.run([gen, "hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--eigenforms", "--to", "30",
                    "--eigenform-output", prefix], check=True, capture_output=True)
    out = prefix + ".json"
    subprocess.run([gen, "export", prefix + ".1", "--format", "json", "-o", out], check=True, capture_output=True)
    exported = json.load(open(out))
    errors = sorted(validator.iter_errors(exported), key=lambda e: e.path)
    if errors:
        fail("the eigenform's JSON export breaks the schema: %s" % errors[0].message)
    if (exported["kind"], exported["name"]) != ("eigenform", "eigenform_T_T_22_1_3"):
        fail("the eigenform's JSON export says %r" % {k: exported[k] for k in ("kind", "name")})
    print("%d JSON exports valid, their terms and the CSV rows equal to the files; %d classical ones as published; "
          "an eigenform's too" % (len(cases), len(PUBLISHED)))


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("sage", "gp", "json", "gp-eigenform"):
        print(__doc__)
        return 2
    mode, gen, doc = sys.argv[1:]
    folder = tempfile.mkdtemp(prefix="velkor-cas-")
    try:
        if mode == "gp-eigenform":
            run_gp_eigenform(gen, folder)
            print("ok")
            return 0
        names = sorted({name for name, _ in TABLE})
        subprocess.run([gen, "--quiet", "-j", "4", folder] + sum((["-f", n] for n in names), []), check=True)
        cases = [Case(folder, name, options) for name, options in TABLE] + [laurent_case(gen, folder)]
        if mode == "sage":
            run_sage(gen, cases, folder)
        elif mode == "gp":
            run_gp(gen, cases, folder)
        else:
            run_json(gen, cases, folder, doc)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
