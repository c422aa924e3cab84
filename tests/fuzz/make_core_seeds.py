#!/usr/bin/env python3
"""Writes small seed corpora for the fuzz targets that read text or archives (pak, parcon,
strings, loader, lua40_translator, random_table, settings, camera, game_info) into <out>/<target>/.
Everything is built here from code. (The image targets write their own seeds: see the README.)

    python3 tests/fuzz/make_core_seeds.py /tmp/seeds
    build/fuzz/fuzz_pak /tmp/seeds/pak -max_total_time=180
"""
import io
import os
import struct
import sys
import zipfile


def zip_bytes(entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def pak_seeds():
    text = b"line one\r\nline two\nlast"
    yield "stored", zip_bytes([("a.txt", text), ("sub/B.TXT", b"x" * 300)], zipfile.ZIP_STORED)
    yield "deflated", zip_bytes([("a.txt", text * 20), ("sub/deep/c.lua", b"print(1)\n"), ("empty", b"")])
    yield "many", zip_bytes([("f%03d.txt" % i, b"%d\n" % i) for i in range(40)])
    big = zip_bytes([("big.bin", b"\0" * 65536)])
    yield "ratio", big
    # A deflated entry whose CRC no longer matches its bytes.
    bad = bytearray(zip_bytes([("a.txt", text * 4)]))
    bad[bad.find(b"a.txt") - 16] ^= 0xFF  # inside the local header's CRC field
    yield "badcrc", bytes(bad)
    yield "truncated", zip_bytes([("a.txt", text * 50)])[:-40]


def parcon_seeds():
    yield "list", b"(pos 1 2 3)\n"
    yield "nested", b"# comment\n(window \"main\" [1 2] (size 640 480) (title \"a \\\" b\"))\n"
    yield "brackets", b"(a (b [c d] e] f) g\n)"
    yield "numbers", b"(n 12abc -7 x 1.5 1.2.3 +4 0.5e3)\n"
    yield "include", b"(a <<missing.txt>> <x> <> < b)\n"
    yield "unterminated", b"(s \"no closing quote\n(t a#b c #d\n"


def strings_seeds():
    yield "plain", b"gme.gameTitle = \"Kesh\"\r\nk1 = \"Hello <> there\"\n// comment\n\n"
    yield "bom", b"\xef\xbb\xbfkey = \"z\xc5\xbc\"\nother = { }\n"
    yield "quotes", b"q = \"a \"\"quoted\"\" // text\"\nQ = last\n"
    yield "bad", b"key text\n"
    yield "bom_only", b"\xef\xbb\xbf"


def loader_seeds():
    yield "macro", b"M(x, y)\nN()\nlocal t = {1, 2}\nfor k, v in t do print(%k) end\n"
    yield "strings", b"s = \"%not\" .. [[ %long\nfor a, b in c do ]] -- %c\n"
    yield "bom", b"\xef\xbb\xbfprint('x')\r\nM(\"a,b\", (1, 2))\n"
    yield "chunk", b"\x1bLua\x51\x00"


def lua40_translator_seeds():
    yield "upvalues", (b"make = function(o) return function() %o:Close() end end\n"
                       b"set = function(t, v) return function() %t.x = %v; %t[1] = %v end end\n"
                       b"Greet = function(n) return strupper(%Greet(n)) end\n"
                       b"function o:m(a) local f = function() return %a + %self.n end return f() end\n"
                       b"local function g() return %q end\nx = a %f() y = b % c\n")
    yield "values", (b"x = (a == b) t = {1 == 1, k = not c, [a < b] = a >= b}\n"
                     b"if a ~= b and not c or d then f(a == b, not e) elseif x then else end\n"
                     b"while not done do repeat local y = 1 until y end\n"
                     b"return a or b and c, a .. b == c, -a ^ 2, #t\n")
    yield "names", (b"true = 1 local false = 2 t.true = {true = 3} o:true(4) o:false'x' o:true{}\n"
                    b"function a.true:false(true, ...) return true, ... end\ncaf\xe9 = 1\n")
    yield "loops", (b"for k, v in t do for i = 1, getn(v), 2 do print(k, i) end end\n"
                    b"for a, b in pairs(t) do end for w in it do end for x, y in next, t do end\n"
                    b"f\n(x)\n")
    yield "layout", (b"#!/usr/bin/lua\r\ns = [[ [[nested]] ]] --[[ not a block\r\n"
                     b"s2 = [==[ ]] ]==] s3 = 'esc\\\nline' s4 = \"open\n")
    yield "deep", b"x = " + b"(" * 180 + b"1" + b")" * 180 + b"\n"
    # An upvalue mark right after a name, keyword or number starts a statement of its own.
    # The reproducers: each reads as 5.1 too (modulo), so its translation must compile.
    yield "mark_name", b"x = a%b(3)\nx = n%getn(t)\n"
    yield "mark_number", b"x = 7%b(3)\n"
    yield "mark_keyword", b"set = funct%ion(t, v)\n"
    yield "mark_in_function", b"function g() x = a%b(3) y = 7.%e5() end\n"
    # 5.1 reads two modulos; 4.0 reads `Ti= notct`, the call `%io5()` and a bare `%iO`: refused.
    yield "mark_refused", b"Ti= notct%io5()  %iO"


def random_table_seeds():
    yield "values", struct.pack("<4f", 0.25, 0.75, 0.5, 0.999)
    yield "special", struct.pack("<4f", float("nan"), float("inf"), -1.5, 1e30) + b"\x01\x02"
    yield "short", b"\x00\x00\x80"


def settings_seeds():
    yield "plain", (b"[Software\\Tolvaren\\Driftmoor]\n\"ScrWidth\"=dword:00000400\n"
                    b"\"ScrHeight\"=dword:00000300\n\n[Software\\Tolvaren\\Kesh]\n\"CD\"=\"D:\\\\games\"\n")
    yield "odd", (b"; comment\r\npre=\"x\"\r\n[a]\r\nname = \"tab\\tnl\\nhex\\x41\"\r\nbad line\r\n"
                  b"[broken\r\n[A]\r\n\"v\"=dword:fFfFfFfF\r\n")
    yield "cr", b"[s]\r\r\n\"a\"=\"b\"\r\r\n[t]\n\"a\"=dword:1\n"


def camera_seeds():
    yield "perspective", (b"// a camera\nsx 640\nsy 480 // picture\nbitmap \"x.bmp\" extra\ncamera\n"
                          b"  pos 0 0 10\n  aim 0 0 0\n  fov 60\n  aspect 0.75\n"
                          b"  p0 0 0 5\n  p1 1 0 5\n  p2 0 1 5\n  dist 100\nend\norigin 0 0 2\nscale 2\n")
    yield "defaults", b"sx 320px\r\nsy 0\r\ncamera\r\n  pos 1e3 -2.5 +.5\r\nend\r\nscale 0\r\n"
    yield "degenerate", b"camera\n p0 1 1 1\n p1 1 1 1\n p2 1 1 1\n dist -5\n aim 0 0 0\n"
    yield "errors", b"sx\ncamera extra\n fov 1.5x\n what 1\nend more\ngradient\nbackground\n"


def game_info_seeds():
    import struct
    yield "titled", struct.pack("<III", 1700000000, 0, 0) + b"A saved game\0"
    yield "auto", struct.pack("<III", 0xFFFFFFF0, 1, 0) + b"gme.autoSave\0"
    yield "untitled", struct.pack("<III", 5, 0, 0)
    yield "empty_title", struct.pack("<III", 5, 0, 0) + b"\0"
    yield "unterminated", struct.pack("<III", 5, 2, 9) + b"x" * 300
    yield "short", b"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_core_seeds.py <output directory>")
    out = sys.argv[1]
    for target, seeds in (("pak", pak_seeds), ("parcon", parcon_seeds), ("strings", strings_seeds),
                          ("loader", loader_seeds), ("lua40_translator", lua40_translator_seeds),
                          ("random_table", random_table_seeds),
                          ("settings", settings_seeds), ("camera", camera_seeds),
                          ("game_info", game_info_seeds)):
        d = os.path.join(out, target)
        os.makedirs(d, exist_ok=True)
        for name, data in seeds():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
