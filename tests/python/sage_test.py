#!/usr/bin/python3
"""The Python module velkor in Sage (`sage -python`, Debian's Sage on /usr/bin/python3).

    sage_test.py MODULE_DIR VELKOR_GEN

For every kind and q = 2, 3, 4: to_sage() of the series from series() and of the file
velkor-gen writes (read()), compared coefficient by coefficient with the file itself,
read here by a reader of its own (docs/series-format.md), with the precision
O(S^(N+1)) (Laurent from S^-1 for j; none for a whole U_d); to_sage() into a ring of
the caller's, and refused into one of another characteristic; to_pari() of h~, j and a
whole P_1. In Sage itself: U * U^-1 == 1 + O(S^(N+1)) and h~ * U == U^(q^2); the
characteristic polynomial of a Hecke matrix recomputed by Sage's charpoly, and its
factorisation by Sage's factor; a modular polynomial's symmetry and Kronecker
congruence in Sage's GF(p)[T][X, Y]; a real SIGINT stops a long computation in Sage too. Exit 77 (skipped) without Sage, unless CI is set.
"""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

from expectations import expect, summary

SKIP = 77


def read_file(path):
    """{n: {e: c}} of a series data file: u16 N, N u32 powers, then per power a record
    of u16 M, M u32 T-exponents and their M coefficient bytes."""
    data = open(path, "rb").read()
    (count,) = struct.unpack_from("<H", data)
    powers = struct.unpack_from(f"<{count}I", data, 2)
    at, terms = 2 + 4 * count, {}
    for power in powers:
        (k,) = struct.unpack_from("<H", data, at)
        exponents = struct.unpack_from(f"<{k}I", data, at + 2)
        terms[power] = dict(zip(exponents, data[at + 2 + 4 * k:at + 2 + 5 * k]))
        at += 2 + 5 * k
    expect(at == len(data), f"{path}: read to its end")
    return terms


def main():
    module_dir, gen = sys.argv[1], sys.argv[2]
    try:
        import sage.all  # noqa: F401 - with Sage loaded, hecke_matrix() gives its objects
    except ImportError as e:
        print("no Sage here:", e)
        return 1 if os.environ.get("CI") else SKIP
    sys.path.insert(0, module_dir)
    import velkor

    cases = {"U": ["--to", "60"], "U_d": ["-d", "2"], "P_d": ["-d", "3", "--to", "50"], "U^-1": ["--to", "60"],
             "h": ["--to", "60"], "Delta": ["--to", "60"], "E": ["--to", "60"], "g": ["--to", "60"], "j": ["--to", "30"]}
    with tempfile.TemporaryDirectory() as folder:
        for kind in velkor.kinds():
            args = cases.get(kind, ["--to", "30"])
            for q in (2, 3, 4):
                p = 2 if q in (2, 4) else 3
                keywords = {"to": int(args[args.index("--to") + 1]) if "--to" in args else None,
                            "d": int(args[args.index("-d") + 1]) if "-d" in args else None}
                computed = velkor.series(kind, q, **keywords)
                if kind == "j":
                    # The velkor format has no S^-1: the module's j against U's file and j's own identity.
                    f = computed.to_sage()
                    expect(f.valuation() == -1 and f.prec() == keywords["to"] + 1, f"j q={q}: S^-1 .. O(S^(N+1))")
                    g = velkor.series("g", q, to=keywords["to"] + 1).to_sage()
                    delta = velkor.series("Delta", q, to=keywords["to"] + 1).to_sage()
                    S = f.parent().gen()
                    # j = g^(q+1)/Delta with Delta = -S Delta~.
                    expect(f * S * delta == -g ** (q + 1), f"j S Delta~ == -g^(q+1) for q={q}")
                    continue
                path = os.path.join(folder, f"{kind}_{q}".replace("^", ""))
                subprocess.run([gen, "series", kind, "-q", str(q), *args, "-o", path, "--quiet"], check=True)
                want = read_file(path)
                for series in (computed, velkor.read(path)):
                    f = series.to_sage()
                    R = f.parent()
                    expect(str(R.base_ring()).startswith(f"Univariate Polynomial Ring in T over Finite Field of size {p}"),
                           f"{kind} q={q}: over GF({p})[T]")
                    if series.whole_polynomial:
                        expect(f.prec() == float("inf") or str(f.prec()) == "+Infinity", f"{kind} q={q}: no O-term")
                    else:
                        expect(f.prec() == series.extent + 1, f"{kind} q={q}: O(S^{series.extent + 1})")
                    got = {n: {e: int(c) for e, c in enumerate(coefficient.list()) if c}
                           for n, coefficient in enumerate(f.list()) if coefficient}
                    expect(got == want, f"to_sage() of {kind} for q = {q} equals the file")

        # Identities in Sage itself.
        for q in (2, 3, 4):
            N = 80
            U = velkor.series("U", q, to=N).to_sage()
            Uinv = velkor.series("U^-1", q, to=N).to_sage()
            h = velkor.series("h", q, to=N).to_sage()
            one = U.parent()(1).add_bigoh(N + 1)
            expect(U * Uinv == one and (U * Uinv).prec() == N + 1, f"U * U^-1 == 1 + O(S^{N + 1}) for q = {q}")
            expect(h * U == U ** (q * q), f"h~ * U == U^(q^2) for q = {q}")

        # to_pari, for a file against the same reader.
        s = velkor.series("h", 3, to=40)
        x = s.to_pari()
        want = {n: terms for n, terms in module_pairs(s).items()}
        got = {}
        for n in range(41):
            c = x.polcoef(n)
            got_terms = {e: int(c.polcoef(e, "T").lift()) for e in range(int(c.poldegree("T")) + 1)
                         if c.polcoef(e, "T")} if c else {}
            if got_terms:
                got[n] = got_terms
        expect(got == want, "to_pari() of h~ q=3 equals the series")
        expect(int(x.serprec(x.variable())) == 41, "to_pari(): O(S^41)")
        j = velkor.series("j", 3, to=2).to_pari()
        expect(int(j.valuation(j.variable())) == -1 and int(j.serprec(j.variable())) == 3, "to_pari() of j: S^-1 .. O(S^3)")
        whole = velkor.series("P_d", 2, d=1).to_pari()
        expect(str(whole.type()) == "t_POL" and int(whole.poldegree()) == 2, "to_pari() of a whole P_1: a polynomial")

        # to_sage() into a ring of the user's, and one of another characteristic.
        from sage.all import GF, PolynomialRing, PowerSeriesRing
        R = PowerSeriesRing(PolynomialRing(GF(3), "x"), "q")
        f = velkor.series("h", 3, to=29).to_sage(R)
        expect(f.parent() is R and str(f[19]) == "x^9 + 2*x^3" and f.prec() == 30, "to_sage(R) of h~ in R")
        try:
            velkor.series("h", 3, to=5).to_sage(PowerSeriesRing(PolynomialRing(GF(2), "x"), "q"))
            expect(False, "to_sage() into characteristic 2 of a series of characteristic 3")
        except ValueError as e:
            expect("characteristic 2" in str(e), f"to_sage() into another characteristic: {e}")
        try:
            velkor.series("j", 3, to=5).to_sage(R)
            expect(False, "to_sage() of j into a power series ring")
        except ValueError as e:
            expect("Laurent series ring" in str(e), f"to_sage() of j into a power series ring: {e}")

    # Ctrl-C in Sage, whose cysignals handles SIGINT: a real signal stops a long computation.
    threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    start = time.monotonic()
    try:
        velkor.series("h", 3, to=300000, jobs=2)
        expect(False, "the interrupted computation finished in Sage")
    except KeyboardInterrupt:
        # far below the minutes the whole computation takes, with room for a loaded machine
        expect(time.monotonic() - start < 30, f"interrupted in Sage after {time.monotonic() - start:.1f} s")

    # A Hecke matrix: the charpoly and its factorisation recomputed by Sage.
    for q, k, m, P in ((3, 8, 0, "T^2 + 1"), (2, 9, 0, "T^2 + T + 1"), (4, 15, 0, "T + 1")):
        x = velkor.hecke_matrix(q, k, m, P)
        M = x.matrix
        expect(M.charpoly("X") == x.charpoly, f"Sage's charpoly of T_({P}) on M_{k},{m} for q = {q}")
        expect(x.charpoly.factor() == x.factors, f"Sage's factorisation of its charpoly for q = {q}")
    # At level T: Sage's charpoly of the matrix of U_T, and the new part's factors divide it.
    x = velkor.hecke_matrix(5, 12, 0, "T", level="T")
    expect(x.matrix.charpoly("X") == x.charpoly, "Sage's charpoly of U_T on M_12,0(Gamma_0(T)) for q = 5")
    expect(all(x.charpoly % f == 0 for f, _ in x.new_factors), "the new factors divide the charpoly of U_T")

    # The eigenforms in Sage: each vector v of a factor F satisfies v M = theta v with theta a
    # root of F, substituted in F's own field (lambda itself for X - lambda); the eigenform's
    # Series, to_sage(), is its combination of g and h~ (h = -u h~, so f = u^m F with
    # F = sum c g^a (-1)^b S^((b - m)/(q-1)) h~^b).
    x = velkor.hecke_matrix(3, 22, 1, "T", eigenforms=True, to=30)
    R = x.matrix.base_ring()
    for space in x.eigenforms:
        F = space["factor"]
        K = R.fraction_field().extension(F, "theta") if F.degree() > 1 else R.fraction_field()
        theta = K.gen() if F.degree() > 1 else K(space["eigenvalue"])
        M = x.matrix.change_ring(K)
        for v in space["vectors"]:
            w = sage.all.vector(K, [K(c(theta)) if F.degree() > 1 else K(c) for c in v["coordinates"]])
            expect(w != 0 and w * M == theta * w, f"v M = theta v for the factor {F} in Sage")
    f = x.eigenforms[0]["vectors"][0]["series"].to_sage()
    g = velkor.series("g", 3, to=30).to_sage()
    h = velkor.series("h", 3, to=30).to_sage()
    S = f.parent().gen()
    combination = sum(c * g ** a * (-1) ** b * S ** ((b - 1) // 2) * h ** b
                      for c, (a, b) in zip(x.eigenforms[0]["vectors"][0]["coordinates"], x.basis))
    expect(f == combination, "the eigenform's Series is its combination of g and h~ through S^30 in Sage")

    # Phi_N in Sage: symmetric, monic of degree psi in X, and the Kronecker congruence.
    phi = velkor.modpoly(3, "T + 1")
    F = phi.polynomial
    A = F.parent()
    X, Y = A.gens()
    T = A.base_ring().gen()
    expect(F == F.subs({X: Y, Y: X}), "Phi_(T+1) is symmetric in Sage")
    expect(F.degree(X) == phi.psi == 4 and F.coefficient({X: 4, Y: 0}) == 1, "Phi_(T+1) monic of degree 4 in X")
    kronecker = (X ** 3 - Y) * (X - Y ** 3)
    expect(all(c % (T + 1) == 0 for c in (F - kronecker).coefficients()), "Phi_P = (X^|P| - Y)(X - Y^|P|) mod P")

    return summary()


def module_pairs(series):
    return {n: dict(pairs) for n, pairs in series}


if __name__ == "__main__":
    sys.exit(main())
