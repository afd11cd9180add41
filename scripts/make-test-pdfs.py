#!/usr/bin/python3
"""Makes a small folder of PDFs written by other programs, for running the
corpus tests on a folder other than the shared corpus:

    scripts/make-test-pdfs.py <folder>
    QUILLET_CORPUS=<folder> ctest -L corpus

It uses what is installed: Cairo (python3-cairo) and ReportLab
(python3-reportlab) when Debian's Python has them, LibreOffice when soffice is
on PATH, and always the peer tools the tests need anyway: mutool creates pages,
pdftocairo writes them again through Cairo's PDF surface, qpdf encrypts,
packs into object streams and linearizes, mutool signs a form with a
certificate made by openssl. An encrypted file whose user password is not
empty is listed in passwords.tsv, as in the shared corpus; one more is
encrypted with a password written nowhere, as a folder of someone's own may
hold. What each maker wrote is printed; a maker that is missing is named and
skipped.

Run it with Debian's /usr/bin/python3: the Cairo and ReportLab modules are
Debian packages and another Python does not see them.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import zlib

made = []
skipped = []


def tool(name):
    return shutil.which(name) is not None


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def note(path, how):
    made.append((path, how))


# ---- pages written by mutool create --------------------------------------------

LINES = [
    "Quillet reads files that other programs wrote.",
    "The quick brown fox jumps over the lazy dog.",
    "Pack my box with five dozen liquor jugs.",
    "Sphinx of black quartz, judge my vow.",
]


def page_text(title, lines, font="F1", size=12):
    out = ["BT", f"/{font} 20 Tf", "72 740 Td", f"({title}) Tj", f"/{font} {size} Tf", "0 -30 Td"]
    for line in lines:
        out += [f"({line}) Tj", "0 -16 Td"]
    out.append("ET")
    return "\n".join(out)


def mutool_pages(work, out):
    os.makedirs(os.path.join(out, "mutool"), exist_ok=True)
    shapes = "\n".join([
        "q 0.2 0.4 0.8 rg 72 400 200 120 re f Q",
        "q 0.9 0.3 0.1 RG 4 w 320 400 m 520 520 l S Q",
        "q 0 0.6 0.2 rg 420 300 m 470 380 l 520 300 l h f Q",
    ])
    pages = []
    fonts = [("Helvetica", "Times-Roman"), ("Times-Roman", "Courier"), ("Courier", "Helvetica-Bold")]
    for i, (f1, f2) in enumerate(fonts):
        body = page_text(f"Page {i + 1} of {len(fonts)}", LINES) + "\n" + shapes + "\n"
        body += "BT /F2 10 Tf 72 100 Td (Set in a second face at the foot of the page.) Tj ET\n"
        src = os.path.join(work, f"page{i}.txt")
        write(src, f"%%MediaBox 0 0 612 792\n%%Font F1 {f1}\n%%Font F2 {f2}\n{body}")
        pages.append(src)
    run(["mutool", "create", "-o", os.path.join(out, "mutool/three-pages.pdf"), *pages])
    note("mutool/three-pages.pdf", "mutool create, three pages, base-14 fonts, shapes")

    src = os.path.join(work, "letter.txt")
    write(src, "%%MediaBox 0 0 595 842\n%%Font F1 Helvetica\n" + page_text("A one-page letter", LINES * 3) + "\n")
    run(["mutool", "create", "-O", "compress", "-o", os.path.join(out, "mutool/one-page.pdf"), src])
    note("mutool/one-page.pdf", "mutool create, one A4 page, compressed")

    # A photograph-like image: a gradient written as a PNG.
    w, h = 64, 48
    rows = b"".join(b"\0" + bytes(v for x in range(w) for v in (x * 4, y * 5, 128)) for y in range(h))

    def chunk(kind, data):
        return len(data).to_bytes(4, "big") + kind + data + zlib.crc32(kind + data).to_bytes(4, "big")

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", w.to_bytes(4, "big") + h.to_bytes(4, "big") + b"\x08\x02\0\0\0")
    png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    write(os.path.join(work, "gradient.png"), png)
    src = os.path.join(work, "image.txt")
    write(src, "%%MediaBox 0 0 612 792\n%%Font F1 Helvetica\n%%Image Im1 gradient.png\n"
          + page_text("An image", LINES[:1]) + "\nq 320 0 0 240 72 300 cm /Im1 Do Q\n")
    run(["mutool", "create", "-o", os.path.join(out, "mutool/image.pdf"), "image.txt"], cwd=work)
    note("mutool/image.pdf", "mutool create, one page with an RGB image")


# ---- Cairo -----------------------------------------------------------------------

def cairo_pages(out):
    try:
        import cairo  # python3-cairo
    except ImportError:
        cairo = None
    if cairo is not None:
        path = os.path.join(out, "cairo/drawing.pdf")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        surface = cairo.PDFSurface(path, 595, 842)
        ctx = cairo.Context(surface)
        for n in range(2):
            ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
            ctx.set_font_size(18)
            ctx.move_to(72, 90)
            ctx.show_text(f"Drawn with Cairo, page {n + 1}")
            ctx.set_font_size(11)
            for i, line in enumerate(LINES):
                ctx.move_to(72, 130 + 16 * i)
                ctx.show_text(line)
            grad = cairo.LinearGradient(72, 300, 400, 500)
            grad.add_color_stop_rgb(0, 0.1, 0.3, 0.8)
            grad.add_color_stop_rgb(1, 0.9, 0.8, 0.1)
            ctx.rectangle(72, 300, 328, 200)
            ctx.set_source(grad)
            ctx.fill()
            ctx.set_source_rgb(0, 0, 0)
            ctx.show_page()
        surface.finish()
        note("cairo/drawing.pdf", "python3-cairo, two pages, embedded subset font, gradient")
    else:
        skipped.append("python3-cairo (Debian's Python has no cairo module)")
    # pdftocairo writes any page again through Cairo's PDF surface: Type 3 or
    # embedded subset fonts, Cairo's own object layout.
    if tool("pdftocairo"):
        os.makedirs(os.path.join(out, "cairo"), exist_ok=True)
        run(["pdftocairo", "-pdf", os.path.join(out, "mutool/three-pages.pdf"),
             os.path.join(out, "cairo/three-pages-by-cairo.pdf")])
        note("cairo/three-pages-by-cairo.pdf", "pdftocairo -pdf (Cairo's PDF surface) of mutool/three-pages.pdf")
        run(["pdftocairo", "-pdf", os.path.join(out, "mutool/image.pdf"),
             os.path.join(out, "cairo/image-by-cairo.pdf")])
        note("cairo/image-by-cairo.pdf", "pdftocairo -pdf of mutool/image.pdf")
    else:
        skipped.append("pdftocairo (poppler-utils)")


# ---- ReportLab -------------------------------------------------------------------

def reportlab_pages(out):
    try:
        from reportlab.lib.pagesizes import A4
        from reportlab.pdfgen import canvas
    except ImportError:
        skipped.append("python3-reportlab (Debian's Python has no reportlab module)")
        return
    path = os.path.join(out, "reportlab/report-with-form.pdf")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    c = canvas.Canvas(path, pagesize=A4)
    c.setTitle("Written with ReportLab")
    for n in range(2):
        c.setFont("Helvetica-Bold", 18)
        c.drawString(72, 770, f"A report, page {n + 1}")
        c.setFont("Times-Roman", 12)
        for i, line in enumerate(LINES * 4):
            c.drawString(72, 730 - 16 * i, line)
        if n == 0:
            c.drawString(72, 400, "Name:")
            c.acroForm.textfield(name="name", x=130, y=392, width=200, height=20, value="Ada")
            c.acroForm.checkbox(name="agree", x=72, y=360, size=16, checked=True)
        c.showPage()
    c.save()
    note("reportlab/report-with-form.pdf", "python3-reportlab, two pages, a text field and a check box")


# ---- LibreOffice -----------------------------------------------------------------

def libreoffice_pages(out, work):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        skipped.append("LibreOffice (no soffice on PATH)")
        return
    src = os.path.join(work, "letter.html")
    write(src, "<html><body><h1>Written with LibreOffice</h1>"
          + "".join(f"<p>{line}</p>" for line in LINES * 5)
          + "<table border=1><tr><td>one</td><td>two</td></tr><tr><td>3</td><td>4</td></tr></table>"
          + "</body></html>")
    dest = os.path.join(out, "libreoffice")
    os.makedirs(dest, exist_ok=True)
    # A profile of its own: no first-start dialogs, no clash with a running one.
    profile = "file://" + os.path.join(work, "lo-profile")
    run([soffice, f"-env:UserInstallation={profile}", "--headless", "--convert-to", "pdf:writer_pdf_Export",
         "--outdir", dest, src], timeout=180)
    note("libreoffice/letter.pdf", "LibreOffice --headless --convert-to pdf of an HTML page")


# ---- a form and a signature, written here and signed by mutool ------------------

def assemble(objects, root=1):
    """A PDF from numbered object bodies (1-based), with its table."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n".encode() + (body.encode("latin-1") if isinstance(body, str) else body) + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{off:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root {root} 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def stream(data, extra=""):
    return f"<< /Length {len(data)} {extra}>>\nstream\n{data}\nendstream"


def form_pdf(with_signature_field):
    text_ap = "/Tx BMC q BT /Helv 12 Tf 2 6 Td (Ada Lovelace) Tj ET Q EMC"
    check_ap = "q 0 0 0 rg BT /ZaDb 14 Tf 2 3 Td (4) Tj ET Q"
    content = "BT /Helv 12 Tf 72 700 Td (Name:) Tj 0 -40 Td (Agreed:) Tj ET"
    fields = "[5 0 R 7 0 R" + (" 9 0 R" if with_signature_field else "") + "]"
    annots = fields
    objs = [
        f"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields {fields} /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 10 0 R /ZaDb 11 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        f"/Resources << /Font << /Helv 10 0 R >> >> /Annots {annots} >>",
        stream(content),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada Lovelace) /DA (/Helv 12 Tf 0 g) "
        "/Rect [130 692 330 714] /P 3 0 R /F 4 /AP << /N 6 0 R >> >>",
        stream(text_ap, "/Type /XObject /Subtype /Form /BBox [0 0 200 22] "
               "/Resources << /Font << /Helv 10 0 R >> >> "),
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes "
        "/Rect [130 652 148 670] /P 3 0 R /F 4 /MK << /CA (4) >> /AP << /N << /Yes 8 0 R >> >> >>",
        stream(check_ap, "/Type /XObject /Subtype /Form /BBox [0 0 18 18] "
               "/Resources << /Font << /ZaDb 11 0 R >> >> "),
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (signature) /Rect [72 500 272 560] /P 3 0 R /F 4 >>"
        if with_signature_field else "null",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
    ]
    return assemble(objs)


def forms_and_signature(out, work):
    write(os.path.join(out, "forms/filled-form.pdf"), form_pdf(False))
    note("forms/filled-form.pdf", "written here: a filled text field and a check box with appearances")
    if not (tool("openssl") and tool("mutool")):
        skipped.append("a signed file (needs openssl and mutool)")
        return
    unsigned = os.path.join(work, "to-sign.pdf")
    write(unsigned, form_pdf(True))
    key, cert, pfx = (os.path.join(work, n) for n in ("key.pem", "cert.pem", "signer.pfx"))
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "3650",
         "-subj", "/CN=Quillet test signer"])
    run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx, "-passout", "pass:signer"])
    signed = os.path.join(out, "signed/signed-form.pdf")
    os.makedirs(os.path.dirname(signed), exist_ok=True)
    # The signature field is object 9.
    run(["mutool", "sign", "-s", pfx, "-P", "signer", "-o", signed, unsigned, "9"])
    note("signed/signed-form.pdf", "written here, signed by mutool sign with a self-signed certificate")


# ---- qpdf: encryption, object streams, linearization ----------------------------

def qpdf_variants(out):
    base = os.path.join(out, "mutool/three-pages.pdf")
    q = os.path.join(out, "qpdf")
    os.makedirs(q, exist_ok=True)
    run(["qpdf", "--object-streams=generate", base, os.path.join(q, "object-streams.pdf")])
    note("qpdf/object-streams.pdf", "qpdf --object-streams=generate (cross-reference stream)")
    run(["qpdf", "--linearize", base, os.path.join(q, "linearized.pdf")])
    note("qpdf/linearized.pdf", "qpdf --linearize")
    run(["qpdf", "--allow-weak-crypto", "--encrypt", "", "owner-secret", "128", "--use-aes=n", "--", base, os.path.join(q, "rc4-no-user-password.pdf")])
    note("qpdf/rc4-no-user-password.pdf", "RC4 128, empty user password (not listed)")
    run(["qpdf", "--encrypt", "reader", "owner-secret", "256", "--", base, os.path.join(q, "aes256-listed.pdf")])
    note("qpdf/aes256-listed.pdf", "AES-256, user password in passwords.tsv")
    run(["qpdf", "--encrypt", "nobody-knows", "nobody-knows", "256", "--", base,
         os.path.join(q, "aes256-unknown-password.pdf")])
    note("qpdf/aes256-unknown-password.pdf", "AES-256, a password written nowhere")
    write(os.path.join(out, "passwords.tsv"),
          "# file\tuser password\towner password\nqpdf/aes256-listed.pdf\treader\towner-secret\n")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: scripts/make-test-pdfs.py <folder>")
    out = os.path.abspath(sys.argv[1])
    for needed in ("mutool", "qpdf"):
        if not tool(needed):
            sys.exit(f"make-test-pdfs: {needed} is needed (scripts/setup-deps.sh installs it)")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="quillet-make-pdfs-") as work:
        try:
            mutool_pages(work, out)
            cairo_pages(out)
            reportlab_pages(out)
            libreoffice_pages(out, work)
            forms_and_signature(out, work)
            qpdf_variants(out)
        except subprocess.CalledProcessError as e:
            sys.exit(f"make-test-pdfs: {' '.join(e.cmd)} failed: {e.stderr.decode(errors='replace').strip()}")
    for path, how in made:
        print(f"{path}: {how}")
    for what in skipped:
        print(f"skipped: {what}")


if __name__ == "__main__":
    main()
