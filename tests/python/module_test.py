#!/usr/bin/python3
"""The Python module velkor in the system python3 it is built for.

    module_test.py MODULE_DIR VELKOR_GEN

Every kind of `velkor-gen series` through the module against the command's CSV (the
same engine, a different path: the coefficients must agree term by term); read() of a
file with a companion and of catalogue files, against series(); the raw arrays through
memoryview and numpy (no copy: the view's address is the array's); catalogue(), check()
of a sound and a spoiled file, hecke(), hecke_matrix() and modpoly() against the
command's output;
the errors with the command line's messages, MemoryError under a real ulimit -v;
interrupts of long computations by real SIGINTs, which leave no memory held, after which
the module computes as before; the type stubs against the module. Exit 77 (skipped)
where the module was not built, unless CI is set.
"""
import ast
import ctypes
import gc
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from expectations import expect, raises, summary

SKIP = 77


def csv_terms(gen, args):
    """{n: [(e, c), ...]} from `velkor-gen series ARGS --format csv`."""
    out = subprocess.run([gen, "series", *args, "--format", "csv"], check=True, capture_output=True, text=True).stdout
    terms = {}
    for line in out.splitlines()[2:]:
        n, e, c = map(int, line.split(","))
        terms.setdefault(n, []).append((e, c))
    return terms


def dense(exponents, coefficients):
    """The coefficient list, lowest power first, of the terms c T^e."""
    values = [0] * (max(exponents) + 1)
    for e, c in zip(exponents, coefficients):
        values[e] = c
    return values


def resident_mb():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) // 1024 for line in status if line.startswith("VmRSS"))


def module_terms(series):
    return {n: pairs for n, pairs in series}


def main():
    module_dir, gen = sys.argv[1], sys.argv[2]
    sys.path.insert(0, module_dir)
    try:
        import velkor
    except ImportError as e:
        print("velkor is not built:", e)
        return 1 if os.environ.get("CI") else SKIP

    # Every kind the descriptor table names, through series() and the command line.
    cases = {"U": ["--to", "40"], "U_d": ["-d", "2"], "P_d": ["-d", "2", "--to", "30"], "U^-1": ["--to", "40"],
             "h": ["--to", "40"], "Delta": ["--to", "40"], "E": ["--to", "40"], "g": ["--to", "40"], "j": ["--to", "20"],
             "Delta_T": ["--to", "40"], "Delta_W": ["--to", "40"], "E_T": ["--to", "40"]}
    expect(sorted(velkor.kinds()) == sorted(cases), f"kinds() {velkor.kinds()}: each has a case here")
    for kind in velkor.kinds():
        args = cases.get(kind, ["--to", "20"])
        for q in (2, 3, 4):
            keywords = {"to": int(args[args.index("--to") + 1]) if "--to" in args else None,
                        "d": int(args[args.index("-d") + 1]) if "-d" in args else None}
            s = velkor.series(kind, q, jobs=2, **keywords)
            want = csv_terms(gen, [kind, "-q", str(q), *args])
            expect(module_terms(s) == want, f"series({kind!r}, {q}) equals velkor-gen series")
            expect((s.kind, s.q, s.p) == (kind, q, 2 if q in (2, 4) else 3), f"{kind} q={q}: kind, q, p")
            expect(s.power_offset == (-1 if kind == "j" else 0), f"{kind}: power offset")
            if keywords["to"] is not None and kind not in ("U_d", "P_d"):
                expect(s.extent == keywords["to"], f"{kind} q={q}: extent {s.extent}")
            expect(len(s) == len(want), f"{kind} q={q}: len")

    # coefficient(): pairs, dense, zero, beyond the extent.
    h = velkor.series("h~", 3, to=29)
    expect(h.coefficient(19) == [(3, 2), (9, 1)], "h~ q=3 at S^19 is T^9 + 2T^3")
    expect(h.coefficient(19, dense=True) == [0, 0, 0, 2, 0, 0, 0, 0, 0, 1], "dense coefficient")
    expect(h.coefficient(1) == [], "a zero coefficient is []")
    expect(h.normalisation == "h~ = U^(q^2-1)", f"normalisation {h.normalisation}")
    # g(Tz) is not g: a form for Gamma_0(T), and says so.
    g_tz = velkor.series("g", 3, to=10, at_Tz=True)
    expect(g_tz.at_Tz and not h.at_Tz and g_tz.normalisation.startswith("f(Tz), a form for Gamma_0(T), for f = g"),
           f"g(Tz): {g_tz.normalisation}")
    raises(ValueError, lambda: h.coefficient(30), "exact through S^29")
    j = velkor.series("j", 3, to=2)
    expect(j.coefficient(-1) == [(0, 2)], "j = g^(q+1)/Delta starts with -S^-1")

    # The arrays, without a copy.
    m = memoryview(h.exponents)
    expect(m.format == "I" and m.readonly and len(m) == len(h.exponents), "exponents as a read-only uint32 view")
    expect(list(memoryview(h.offsets))[-1] == len(h.exponents), "offsets end at the number of T-terms")
    try:
        import numpy
    except ImportError:
        numpy = None
    if numpy is not None:
        a = numpy.asarray(h.exponents)
        expect(a.dtype == numpy.uint32 and not a.flags.writeable, "numpy views uint32, read-only")
        b = numpy.asarray(h.exponents)
        expect(a.ctypes.data == b.ctypes.data, "two views share the series' memory (no copy)")
        powers = numpy.asarray(h.powers)
        del h
        gc.collect()
        expect(int(powers[-1]) == 29, "a view keeps its series alive")
        h = velkor.series("h", 3, to=29)

    with tempfile.TemporaryDirectory() as folder:
        # read(): a file with its companion, and catalogue files by name.
        path = os.path.join(folder, "h3.vk")
        subprocess.run([gen, "series", "h", "-q", "3", "--to", "29", "-o", path, "--quiet"], check=True)
        r = velkor.read(path)
        expect(module_terms(r) == module_terms(h) and r.extent == 29, "read() of a file with a companion")
        subprocess.run([gen, "--quiet", "-q", "2", folder], check=True, capture_output=True)
        files = velkor.catalogue(folder)
        expect(len(files) == 44 and sum(f.present for f in files) == 7, "catalogue(): 44 files, 7 present for q = 2")
        delta = next(f for f in files if f.name == "Delta~_2")
        expect(delta.kind == "Delta" and delta.q == 2 and delta.present, "catalogue(): Delta~_2")
        d = delta.read()
        expect(module_terms(d) == module_terms(velkor.series("Delta", 2, to=d.extent)), "Delta~_2 read equals computed")
        # check(): sound, spoiled, unknown.
        spoiled = os.path.join(folder, "Delta~_2")
        c = velkor.check(spoiled)
        expect(c.ok and c.verdict == "ok" and c.detail, f"check of Delta~_2: {c.verdict} {c.detail}")
        data = bytearray(open(spoiled, "rb").read())
        data[-1] ^= 1
        open(spoiled, "wb").write(bytes(data))
        c = velkor.check(spoiled)
        expect(not c.ok and c.verdict == "FAIL" and not c, f"check of a spoiled Delta~_2: {c.verdict} {c.detail}")
        unknown = os.path.join(folder, "unknown")
        open(unknown, "wb").write(open(path, "rb").read())
        raises(ValueError, lambda: velkor.check(unknown), "no companion")
        raises(ValueError, lambda: velkor.read(unknown), "cannot tell what it holds")
        raises(FileNotFoundError, lambda: velkor.read(os.path.join(folder, "absent")), "absent")
        # hecke(): the image of a file and of a kind, against the command.
        image = velkor.hecke("T^2 + 1", path, to=3)
        want = subprocess.run([gen, "hecke", "-P", "T^2 + 1", path, "--to", "3", "--format", "csv"], check=True,
                              capture_output=True, text=True).stdout.splitlines()[2:]
        expect(sorted((n, e, c) for n, pairs in image for e, c in pairs) == [tuple(map(int, l.split(","))) for l in want],
               "hecke() of a file equals velkor-gen hecke")
        expect(image.hecke_operator == "T_(T^2 + 1)", f"hecke_operator {image.hecke_operator}")
        computed = velkor.hecke("T^2 + 1", "h", q=3, to=3)
        expect(module_terms(computed) == module_terms(image), "hecke() of a kind equals that of its file")
        tmpdir = os.environ.get("TMPDIR")
        os.environ["TMPDIR"] = folder
        held = velkor.hecke("T^2 + 1", r, to=3)
        if tmpdir is None:
            del os.environ["TMPDIR"]
        else:
            os.environ["TMPDIR"] = tmpdir
        expect(not [f for f in os.listdir(folder) if f.startswith("velkor-python")], "hecke() of a Series leaves no scratch")
        expect(module_terms(held) == module_terms(image) and held.extent == 3, "hecke() of a Series equals that of its file")
        raises(ValueError, lambda: velkor.hecke("T", velkor.series("j", 3, to=5)), "Laurent series")
        raises(ValueError, lambda: velkor.hecke("T^2", "h", q=3, to=5), "irreducible")
        raises(FileNotFoundError, lambda: velkor.hecke("T", os.path.join(folder, "absent")), "absent")

    # hecke_matrix(): plain lists outside Sage, the command's charpoly.
    x = velkor.hecke_matrix(3, 8, 0, "T^2 + 1")
    text = subprocess.run([gen, "hecke-matrix", "-q", "3", "-k", "8", "-m", "0", "-P", "T^2 + 1"], check=True,
                          capture_output=True, text=True).stdout
    expect(x.basis == [(4, 0), (0, 2)] and len(x.matrix) == 2 and len(x.charpoly) == 3, "hecke_matrix() shape")
    expect(x.charpoly[-1] == [1] and len(x.factors) == 2, "charpoly monic, two factors")
    expect("(X + 2 T^4 + T^2 + 2)" in text and ([2, 0, 1, 0, 2], 1) in [(f[0], mult) for f, mult in x.factors],
           "the factor X + 2T^4 + T^2 + 2 of the command is one of the module's")
    # At level T: U_T on M_{14,0}(Gamma_0(T)) for q = 3, its new part (X - T^7)^2 (X + T^7)^2 as
    # the command factors it; T_P has no new part; even q is refused with the command's reason.
    x = velkor.hecke_matrix(3, 14, 0, "T", level="T")
    text = subprocess.run([gen, "hecke-matrix", "--level", "T", "-q", "3", "-k", "14", "-m", "0", "-P", "T"],
                          check=True, capture_output=True, text=True).stdout
    expect(x.level == "T" and len(x.basis) == 8 and all(len(b) == 3 for b in x.basis) and len(x.matrix) == 8,
           "hecke_matrix(level='T') shape")
    seven = [0] * 7
    expect(sorted(x.new_factors) == sorted([([seven + [1], [1]], 2), ([seven + [2], [1]], 2)])
           and "new factorisation: (X + 2 T^7)^2 (X + T^7)^2" in text, f"U_T's new part: {x.new_factors}")
    expect(velkor.hecke_matrix(3, 6, 0, "T^2 + 1", level="T").new_factors is None, "T_P has no new part")
    raises(ValueError, lambda: velkor.hecke_matrix(4, 6, 0, "T", level="T"), "for even q")
    raises(ValueError, lambda: velkor.hecke_matrix(6, 8, 0, "T"), "prime power")
    raises(ValueError, lambda: velkor.hecke_matrix(3, 10 ** 6, 0, "T"), "-k: the weight must be a whole number from 0 to ")
    expect(velkor.hecke_matrix(3, 8, -1, "T^2 + 1").type == 1, "a negative type is taken mod q-1")
    raises(ValueError, lambda: velkor.hecke("T", "h", q=3, to=-1), "--to: the last power must be a whole number from 0 to")

    # hecke_matrix(eigenforms=True, to=N): the eigenforms of the command's JSON report, the one of
    # an eigenvalue in F_3[T] a Series of kind eigenform equal to the command's file, T_P of it
    # lambda times it for two P; the quadratic factor's vector in theta, with no expansion; read()
    # of that file, and of one whose older companion says "kind": "g", the same eigenform.
    args = ["hecke-matrix", "-q", "3", "-k", "22", "-m", "1", "-P", "T", "--eigenforms", "--to", "30"]
    x = velkor.hecke_matrix(3, 22, 1, "T", eigenforms=True, to=30)
    with tempfile.TemporaryDirectory() as folder:
        report = json.loads(subprocess.run([gen, *args, "--format", "json", "--eigenform-output", "ef"], cwd=folder,
                                           check=True, capture_output=True, text=True).stdout)["eigenforms"]
        expect(len(x.eigenforms) == len(report) == len(x.factors) == 2, f"eigenforms: {x.eigenforms}")
        linear, quadratic = x.eigenforms
        expect(linear["factor"] == [[0, 2], [1]] and linear["eigenvalue"] == [0, 1] and linear["dimension"] == 1,
               f"the eigenvalue T: {linear}")
        v = linear["vectors"][0]
        published = "g^9 h + (T^9 + 2 T^3) g^5 h^3 + (T^18 + T^12 + T^6) g h^5"
        expect(v["form"] == report[0]["vectors"][0]["form"] == published, f"the published eigenform: {v['form']}")
        expect(v["coordinates"] == [[1], [0, 0, 0, 2, 0, 0, 0, 0, 0, 1], [0] * 6 + [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1]],
               f"its coordinates {v['coordinates']}")
        f = v["series"]
        expect((f.kind, f.extent, f.name) == ("eigenform", 30, "eigenform_T_T_22_1_3"), f"its Series {f!r}")
        expect(f.eigenform == {"operator": "T_(T)", "eigenvalue": "T", "combination": published, "weight": 22, "type": 1},
               f"Series.eigenform {f.eigenform}")
        written = velkor.read(os.path.join(folder, "ef.1"))
        expect(module_terms(written) == module_terms(f) and written.eigenform == f.eigenform,
               "the module's eigenform equals the command's file, record and all")
        for P, lam in (("T", [(1, 1)]), ("T^2 + 1", [(0, 1), (2, 1)])):
            image = velkor.hecke(P, f)
            times = {}
            for n, pairs in f:
                if n <= image.extent:
                    product = {}
                    for e, c in pairs:
                        for a, b in lam:
                            product[e + a] = (product.get(e + a, 0) + c * b) % 3
                    times[n] = sorted((e, c) for e, c in product.items() if c)
            expect(module_terms(image) == times and image.eigenform == f.eigenform, f"T_({P}) f = P f through S^{image.extent}")
        w = quadratic["vectors"][0]
        expect(quadratic["eigenvalue"] is None and w["series"] is None and "theta" in w["form"]
               and w["form"] == report[1]["vectors"][0]["form"] and all(isinstance(c[0], list) for c in w["coordinates"]),
               f"the quadratic factor: {quadratic}")
        companion = os.path.join(folder, "ef.1.meta.json")
        meta = json.load(open(companion))
        meta["kind"] = "g"
        json.dump(meta, open(companion, "w"))
        older = velkor.read(os.path.join(folder, "ef.1"))
        expect(older.kind == "eigenform" and older.eigenform == f.eigenform, f"an older companion: {older.kind}")
    expect(velkor.hecke_matrix(3, 22, 1, "T").eigenforms is None, "no eigenforms unless asked")
    expect(velkor.hecke_matrix(3, 22, 1, "T", eigenforms=True).eigenforms[0]["vectors"][0]["series"] is None,
           "no expansion without to")
    expect(velkor.series("g", 3, to=3).eigenform is None, "g is no eigenform")
    raises(ValueError, lambda: velkor.hecke_matrix(3, 22, 1, "T", to=5), "to gives the expansions of the eigenforms")
    raises(ValueError, lambda: velkor.series("eigenform", 3, to=5), "unknown kind")

    # modpoly(): the command's JSON, term by term; its checks; a refused level.
    for q, level in ((2, "T"), (3, "T + 1")):
        phi = velkor.modpoly(q, level, jobs=2)
        listed = json.loads(subprocess.run([gen, "modpoly", "-q", str(q), "-N", level, "--format", "json"], check=True,
                                           capture_output=True, text=True).stdout)
        want = {(m, n): dense(e, c) for m, n, e, c in listed["coefficients"]}
        expect(phi.polynomial == want and phi.psi == listed["psi"] and phi.height == listed["height"],
               f"modpoly({q}, {level!r}) equals velkor-gen modpoly")
        expect([name for name, _ in phi.checks][:2] == ["symmetric", "monic"] and phi.N == level,
               f"modpoly({q}, {level!r}): its checks and N")
    raises(ValueError, lambda: velkor.modpoly(4, "T^2 + T + 1"), "N has a prime factor over F_p that splits over F_4")

    # Misuse: the command line's messages.
    raises(ValueError, lambda: velkor.series("x", 3), "unknown kind 'x'; the kinds are U (")
    raises(ValueError, lambda: velkor.series("h", 6), "q must be a prime power")
    raises(ValueError, lambda: velkor.series("h", 3, to=-1), "N must be a whole number >= 0, not '-1'")
    raises(ValueError, lambda: velkor.series("U_d", 3), "U_d needs -d D")
    raises(ValueError, lambda: velkor.series("h", 3, d=2), "-d is only for U_d and P_d")
    raises(ValueError, lambda: velkor.series("h", 3, to=2 ** 21), "2^20")
    raises(ValueError, lambda: velkor.series("h", 3, jobs=0), "the number of jobs must be a whole number from 1 to 1024")
    raises(ValueError, lambda: velkor.series("h", 3, no_such_option=1), "--no-such-option")
    raises(ValueError, lambda: velkor.series("h", 3, format="sage"), "in memory")

    # The docstrings say what the command's --help says.
    help_text = subprocess.run([gen, "series", "--help"], check=True, capture_output=True, text=True).stdout
    expect(help_text.strip() in velkor.series.__doc__, "help(velkor.series) holds `velkor-gen series --help`")
    for f in (velkor.read, velkor.catalogue, velkor.check, velkor.hecke, velkor.hecke_matrix, velkor.kinds,
              velkor.Series.to_sage, velkor.Series.to_pari, velkor.Series.coefficient):
        expect(f.__doc__ and len(f.__doc__) > 40, f"{f.__name__} has a docstring")
    # The stubs name what the module has, and the module has nothing public they do not name.
    stubs = ast.parse(open(os.path.join(module_dir, "velkor.pyi")).read())
    stubbed = {node.name: node for node in stubs.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    public = {name for name in dir(velkor) if not name.startswith("_")}
    expect(set(stubbed) == public, f"stubs {sorted(set(stubbed) ^ public)} differ from the module")
    for name, node in stubbed.items():
        if isinstance(node, ast.ClassDef):
            members = {m.name for m in node.body if isinstance(m, ast.FunctionDef)} | \
                      {m.target.id for m in node.body if isinstance(m, ast.AnnAssign)}
            missing = {m for m in members if not hasattr(getattr(velkor, name), m)}
            expect(not missing, f"{name} lacks {sorted(missing)} of its stubs")

    # Memory running out under a real ulimit -v: MemoryError with the command's message,
    # and the interpreter goes on.
    script = ("import sys, resource; sys.path.insert(0, sys.argv[1]); import velkor\n"
              "resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))\n"
              "try:\n    velkor.series('h', 3, to=200000)\nexcept MemoryError as e:\n    print('MemoryError:', e)\n"
              "print(velkor.series('h', 3, to=19).coefficient(19))\n")
    run = subprocess.run([sys.executable, "-c", script, module_dir], capture_output=True, text=True, timeout=120)
    expect(run.returncode == 0 and "MemoryError: out of memory computing h for q = 3 through S^200000" in run.stdout
           and "[(3, 2), (9, 1)]" in run.stdout, f"MemoryError under ulimit -v: {run.stdout} {run.stderr}")

    # Real SIGINTs during long computations: KeyboardInterrupt soon each time, the memory
    # they held given back (resident size after the allocator's trim), and the module goes on.
    libc = ctypes.CDLL(None)
    libc.malloc_trim(0)
    before = resident_mb()
    for delay in (0.3, 0.6, 0.9):
        threading.Timer(delay, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        start = time.monotonic()
        try:
            velkor.series("h", 3, to=300000, jobs=2)
            expect(False, "the interrupted computation finished")
        except KeyboardInterrupt:
            # far below the minutes the whole computation takes, with room for a loaded machine
            expect(time.monotonic() - start < delay + 30, f"interrupted after {time.monotonic() - start:.1f} s")
    libc.malloc_trim(0)
    expect(resident_mb() < before + 100, f"resident {resident_mb()} MB after the interrupts, {before} MB before")
    # Another thread runs Python while one computes: the GIL is released.
    ticks = []
    ticker = threading.Thread(target=lambda: [ticks.append(time.sleep(0.01)) for _ in range(20)])
    ticker.start()
    velkor.series("h", 3, to=6000, jobs=2)
    ticker.join()
    expect(len(ticks) == 20, "another thread ran during the computation")
    expect(module_terms(velkor.series("h", 3, to=29)) == module_terms(h), "after the interrupt as before")

    return summary()


if __name__ == "__main__":
    sys.exit(main())
