#!/usr/bin/python3
"""Writes the loader fuzz target's seeds made by other programs into the
folder named: small pictures (32 x 24) as ImageMagick, GraphicsMagick, vips,
Pillow, tiffcp, netpbm and exiftool write them. TIFFs in every codec this
machine's libtiff decodes, with predictors, in tiles and separate planes,
big-endian and BigTIFF, with EXIF and GPS directories, in each pixel layout;
PNG, JPEG, BMP, PSD, GIF, PNM and Targa as each writer makes them by
default (and netpbm's plain PBM, its bits without separators); Targa
of every image type each writer makes (colour-mapped, true-colour, grey,
raw and run-length, either origin, alpha, an image ID), PCX, GIF (frames,
transparency, interlacing, the smallest code sizes), WebP (lossy, lossless,
alpha, EXIF and XMP chunks) and PSD, JPEG and WebP with the image resources
and segments exiftool adds (EXIF with thumbnails, IPTC, XMP, Photoshop's
thumbnail), TIFFs with a Photoshop tag holding its thumbnail and vips's
pyramid in SubIFDs; and, byte by byte, the forms no writer here makes: JFXX
thumbnails, Targa of 15 and 16 bits, colour maps of 16- and 32-bit entries
from a first index, a TGA 2.0 footer with extension area and postage stamp,
and a ByteRun1 chunky IFF. Their structure (tag types, orders and sizes,
strip and tile layouts, headers, chunks and packets) is what the fuzzer's
mutations start from.

The same bytes on every run, so that a run of fixed length and seed goes the
same way: the pictures are drawn here, the writers run on one thread with
their dates fixed or left out. A writer that is missing or fails stops the
run: no seed is skipped without a word.

  /usr/bin/python3 writer_seeds.py FOLDER
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

W, H = 32, 24

# One thread each, fixed dates: libtiff, ImageMagick and vips write the
# same bytes every time.
ENV = dict(os.environ, SOURCE_DATE_EPOCH="0", OMP_NUM_THREADS="1", MAGICK_THREAD_LIMIT="1",
           VIPS_CONCURRENCY="1", TZ="UTC", LC_ALL="C")
# ImageMagick records its dates in PNGs (tIME, tEXt) unless told otherwise.
IM_QUIET = ["-define", "png:exclude-chunks=date,time", "+set", "date:create", "+set", "date:modify"]


def run(*argv, cwd=None):
    done = subprocess.run(argv, env=ENV, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(argv), done.stderr.decode(errors="replace").strip()))


def lab(grey):
    """Lab samples drawn here: Pillow's conversion to Lab goes through Little
    CMS, whose last bits differ from run to run."""
    a = Image.new("L", (W, H))
    b = Image.new("L", (W, H))
    for y in range(H):
        for x in range(W):
            a.putpixel((x, y), (x * 8) & 255)
            b.putpixel((x, y), (256 - y * 10) & 255)
    return Image.merge("LAB", (grey, a, b))


def sources(tmp):
    """The pictures every writer starts from, as files in `tmp`."""
    rgb = Image.new("RGB", (W, H))
    alpha = Image.new("L", (W, H))
    for y in range(H):
        for x in range(W):
            inside = (x - 16) ** 2 + (y - 12) ** 2 < 64
            rgb.putpixel((x, y), (x * 8, 255 - y * 10, 200 if inside else (x * y * 3) & 255))
            alpha.putpixel((x, y), 255 if inside else (x * 7 + y * 3) & 255)
    rgba = rgb.copy()
    rgba.putalpha(alpha)
    grey = rgb.convert("L")
    made = {
        "rgb": rgb, "rgba": rgba, "grey": grey, "bilevel": grey.point(lambda v: 255 if v > 128 else 0).convert("1"),
        "palette": rgb.quantize(16), "cmyk": rgb.convert("CMYK"), "lab": lab(grey),
        "float": grey.convert("F").point(lambda v: v / 255.0),
    }
    for name, picture in made.items():
        picture.save(os.path.join(tmp, name + ".tif"))
    rgb.save(os.path.join(tmp, "rgb.png"))
    rgba.save(os.path.join(tmp, "rgba.png"))
    grey.save(os.path.join(tmp, "grey.png"))
    # Narrow pictures, whose rows a format pads (Targa run-length packets
    # that cross rows, PCX lines, IFF's even widths): 13 x 5 and 1 x 4; and
    # an 8 x 6 JPEG the metadata seeds carry as a thumbnail.
    rgb.crop((9, 9, 22, 14)).save(os.path.join(tmp, "odd.png"))
    rgba.crop((9, 9, 22, 14)).save(os.path.join(tmp, "odd-rgba.png"))
    rgb.crop((16, 10, 17, 14)).save(os.path.join(tmp, "thin.png"))
    rgb.resize((8, 6), Image.NEAREST).save(os.path.join(tmp, "thumb.jpg"), quality=50)
    # Deeper and shallower samples, made by ImageMagick from the 8-bit ones.
    # (ImageMagick writes floats with Deflate and predictor 3 whatever it is
    # told; tiffcp rewrites them in each codec anyway.)
    jobs = [("grey16.tif", "grey.png", ["-depth", "16", "-compress", "None"]),
            ("rgb16.tif", "rgb.png", ["-depth", "16", "-compress", "None"]),
            ("rgba16.tif", "rgba.png", ["-depth", "16", "-compress", "None"]),
            ("rgbfloat.tif", "rgb.png", ["-depth", "32", "-define", "quantum:format=floating-point"]),
            ("grey4.tif", "grey.png", ["-depth", "4", "-compress", "None"]),
            ("palette4.tif", "rgb.png", ["-colors", "16", "-type", "Palette", "-depth", "4", "-compress", "None"])]
    for out, src, opts in jobs:
        run("convert", os.path.join(tmp, src), *opts, os.path.join(tmp, out))


def tiffcp_jobs(tmp, out):
    """tiffcp: each layout in the codecs libtiff writes for it, in strips;
    the common ones in tiles and in separate planes; big-endian and BigTIFF."""
    codecs = {
        "bilevel": ["none", "packbits", "lzw", "zip", "g3", "g3:2d", "g4", "jbig", "lzma", "zstd"],
        "grey": ["none", "lzw", "lzw:2", "zip:2", "packbits", "jpeg", "lzma:2", "zstd:2", "lerc"],
        "rgb": ["none", "lzw", "lzw:2", "zip", "zip:2", "packbits", "jpeg", "jpeg:r", "lzma", "zstd:2", "webp",
                "lerc"],
        "rgba": ["lzw:2", "zip", "webp", "zstd", "lerc"],
        "grey16": ["none", "lzw:2", "zip:2", "zstd:2", "lerc"],
        "rgb16": ["none", "lzw:2", "zip:2", "lzma:2"],
        "rgba16": ["zip:2"],
        "float": ["none", "lzw:3", "zip:3", "lzma:3", "zstd:3", "lerc"],
        "rgbfloat": ["none", "zip:3", "lzw:3"],
        "cmyk": ["none", "lzw", "zip:2", "packbits", "jpeg"],
        "palette": ["none", "lzw", "packbits", "zip"],
        "grey4": ["none", "packbits", "lzw"],
        "palette4": ["none", "packbits"],
        "lab": ["none", "lzw"],
    }
    tiled = {"grey", "rgb", "rgba", "grey16", "rgb16", "float", "cmyk", "palette", "bilevel", "grey4", "palette4"}
    # (tiffcp separates 8-bit samples alone.)
    planar = {"rgb", "rgba", "cmyk", "lab"}
    jobs = []
    for layout, names in codecs.items():
        src = os.path.join(tmp, layout + ".tif")
        for codec in names:
            tag = codec.replace(":", "-")
            base = ["tiffcp", "-c", codec]
            jobs.append((base + [src], "tiffcp-%s-%s.tif" % (layout, tag)))
            if layout in tiled and codec not in ("g3", "g3:2d", "jbig"):
                jobs.append((base + ["-t", "-w", "16", "-l", "16", src], "tiffcp-%s-tiles-%s.tif" % (layout, tag)))
            if layout in planar and codec not in ("webp", "jpeg", "jpeg:r"):
                jobs.append((base + ["-p", "separate", src], "tiffcp-%s-planes-%s.tif" % (layout, tag)))
        # Rows per strip other than libtiff's choice: one row, and more rows
        # than the picture.
        jobs.append((["tiffcp", "-c", "lzw", "-r", "1", src], "tiffcp-%s-rows1.tif" % layout))
    for layout, codec, extra, name in [
            ("rgb", "lzw:2", ["-B"], "be-lzw-2"), ("rgb", "none", ["-B"], "be"),
            ("grey16", "zip:2", ["-B"], "be-zip-2"), ("rgb16", "none", ["-B"], "be"),
            ("float", "zip:3", ["-B"], "be-zip-3"), ("rgba", "packbits", ["-B", "-t", "-w", "16", "-l", "16"],
                                                   "be-tiles-packbits"),
            ("bilevel", "g4", ["-B"], "be-g4"), ("cmyk", "lzw", ["-B", "-p", "separate"], "be-planes-lzw"),
            ("rgb", "none", ["-8"], "big"), ("rgb", "zip:2", ["-8", "-t", "-w", "16", "-l", "16"], "big-tiles-zip-2"),
            ("grey16", "lzw:2", ["-8"], "big-lzw-2"), ("float", "zstd:3", ["-8", "-B"], "big-be-zstd-3"),
            ("bilevel", "g3:2d", ["-8"], "big-g3-2d"), ("palette", "packbits", ["-8", "-B"], "big-be-packbits"),
            ("rgba", "lzw", ["-8", "-p", "separate"], "big-planes-lzw"), ("cmyk", "jpeg", ["-8"], "big-jpeg"),
            ("rgb", "jpeg", ["-r", "16", "-B"], "be-jpeg"), ("rgb", "none", ["-r", "100"], "rows100")]:
        jobs.append((["tiffcp", "-c", codec] + extra + [os.path.join(tmp, layout + ".tif")],
                     "tiffcp-%s-%s.tif" % (layout, name)))
    return [(argv + [os.path.join(out, name)], name) for argv, name in jobs]


def magick_jobs(tmp, out):
    """ImageMagick (convert) and GraphicsMagick (gm convert)."""
    jobs = []
    src = lambda n: os.path.join(tmp, n)
    im = [("none", ["-compress", "None"]), ("lzw", ["-compress", "LZW"]), ("zip", ["-compress", "Zip"]),
          ("packbits", ["-compress", "RLE"]), ("jpeg", ["-compress", "JPEG", "-quality", "85"]),
          ("lzma", ["-compress", "LZMA"]), ("zstd", ["-compress", "Zstd"]), ("webp", ["-compress", "WebP"]),
          ("lzw-predictor2", ["-compress", "LZW", "-define", "tiff:predictor=2"]),
          ("zip-tiles", ["-compress", "Zip", "-define", "tiff:tile-geometry=16x16"]),
          ("planes", ["-interlace", "Plane", "-compress", "LZW"]),
          ("msb", ["-define", "tiff:endian=msb", "-compress", "Zip"]),
          ("rows-1", ["-define", "tiff:rows-per-strip=1"])]
    for name, opts in im:
        jobs.append((["convert", src("rgb.png")] + opts + [out + "/im-rgb-%s.tif" % name], None))
    for layout, opts in [("rgba", ["-compress", "LZW"]), ("rgba-associated", ["-define", "tiff:alpha=associated"]),
                         ("grey", ["-compress", "Zip"]), ("grey16", ["-depth", "16", "-compress", "Zip"]),
                         ("rgb16-predictor2", ["-depth", "16", "-compress", "Zip", "-define", "tiff:predictor=2"]),
                         ("float-predictor3", ["-depth", "32", "-define", "quantum:format=floating-point",
                                               "-compress", "Zip", "-define", "tiff:predictor=3"]),
                         ("float16", ["-depth", "16", "-define", "quantum:format=floating-point"]),
                         ("rgb16-planes", ["-depth", "16", "-interlace", "Plane", "-compress", "LZW"]),
                         ("cmyk", ["-colorspace", "CMYK", "-compress", "LZW"]),
                         ("cmyk-tiles", ["-colorspace", "CMYK", "-define", "tiff:tile-geometry=16x16"]),
                         ("lab", ["-colorspace", "Lab"]),
                         ("palette", ["-type", "Palette", "-compress", "LZW"]),
                         ("bilevel-g4", ["-type", "Bilevel", "-compress", "Group4"]),
                         ("bilevel-g3", ["-type", "Bilevel", "-compress", "Fax"]),
                         ("grey4", ["-colorspace", "Gray", "-depth", "4"]),
                         ("grey2-msb", ["-colorspace", "Gray", "-depth", "2", "-define", "tiff:endian=msb"]),
                         ("miniswhite", ["-colorspace", "Gray", "-define", "tiff:photometric=min-is-white"])]:
        srcname = "rgba.png" if layout.startswith("rgba") else "rgb.png"
        jobs.append((["convert", src(srcname)] + opts + [out + "/im-%s.tif" % layout], None))
    jobs.append((["convert", src("rgb.png"), "-compress", "LZW", "TIFF64:" + out + "/im-rgb-bigtiff.tif"], None))
    jobs.append((["convert", src("rgba.png"), "-define", "tiff:endian=msb", "-depth", "16",
                  "TIFF64:" + out + "/im-rgba16-bigtiff-msb.tif"], None))
    for fmt in ["png", "jpg", "bmp", "psd", "gif", "ppm", "pgm", "tga"]:
        jobs.append((["convert", src("rgb.png")] + IM_QUIET + [out + "/im-rgb." + fmt], None))
    for fmt in ["png", "bmp", "psd", "gif", "tga"]:
        jobs.append((["convert", src("rgba.png")] + IM_QUIET + [out + "/im-rgba." + fmt], None))
    jobs.append((["convert", src("rgb.png")] + IM_QUIET + ["-colorspace", "CMYK", out + "/im-cmyk.jpg"], None))
    jobs.append((["convert", src("rgb.png")] + IM_QUIET + ["-colorspace", "CMYK", out + "/im-cmyk.psd"], None))
    jobs.append((["convert", src("grey.png")] + IM_QUIET + ["-depth", "16", out + "/im-grey16.png"], None))
    jobs.append((["convert", src("rgb.png")] + IM_QUIET + ["-interlace", "Line", out + "/im-progressive.jpg"], None))
    # The other forms each format offers.
    for name, opts in [("444.jpg", ["-sampling-factor", "1x1"]), ("422.jpg", ["-sampling-factor", "2x1"]),
                       ("arithmetic.jpg", ["-define", "jpeg:arithmetic-coding=true"]),
                       ("restart.jpg", ["-define", "jpeg:restart-interval=1"]),
                       ("grey.jpg", ["-colorspace", "Gray"]),
                       ("interlaced.png", ["-interlace", "PNG"]), ("png8.png", ["PNG8:"]), ("png48.png", ["PNG48:"]),
                       ("grey2.png", ["-colorspace", "Gray", "-depth", "2"]),
                       ("bmp3.bmp", ["BMP3:"]), ("bmp2.bmp", ["BMP2:"]),
                       ("rle.bmp", ["-type", "Palette", "-compress", "RLE"]),
                       ("bmp-565.bmp", ["-define", "bmp:subtype=RGB565"]),
                       ("rle.tga", ["-compress", "RLE"]), ("grey.tga", ["-colorspace", "Gray"]),
                       ("palette.tga", ["-type", "Palette"]),
                       ("raw.psd", ["-compress", "None"]), ("16.psd", ["-depth", "16"]),
                       ("grey.psd", ["-colorspace", "Gray"]), ("palette.psd", ["-type", "Palette"]),
                       ("interlaced.gif", ["-interlace", "GIF"]),
                       ("ascii.ppm", ["-compress", "None"]), ("ascii.pgm", ["-compress", "None"]),
                       ("16.ppm", ["-depth", "16"]), ("bilevel.pbm", ["-type", "Bilevel"]),
                       ("ascii.pbm", ["-type", "Bilevel", "-compress", "None"]), ("pam.pam", [])]:
        ext = name.rsplit(".", 1)[1]
        stem = name.rsplit(".", 1)[0]
        prefix = [o for o in opts if o.endswith(":")]
        opts = [o for o in opts if not o.endswith(":")]
        target = (prefix[0] if prefix else "") + out + "/im-" + stem + "." + ext
        jobs.append((["convert", src("rgb.png")] + IM_QUIET + opts + [target], None))
    # A document of layers: the merged picture and one layer a picture.
    jobs.append((["convert", src("rgba.png"), src("rgba.png"), src("rgb.png")] + IM_QUIET + [out + "/im-layers.psd"],
                 None))

    # GraphicsMagick names the file it wrote in the TIFF (DocumentName): it
    # runs in the output folder, given names alone.
    gm = [("none", ["-compress", "None"]), ("lzw", ["-compress", "LZW"]), ("zip", ["-compress", "Zip"]),
          ("packbits", ["-compress", "RLE"]), ("jpeg", ["-compress", "JPEG"]), ("lzma", ["-compress", "LZMA"]),
          ("zstd", ["-compress", "Zstd"]), ("webp", ["-compress", "WebP"]),
          ("lzw-predictor2", ["-compress", "LZW", "-define", "tiff:predictor=2"]),
          ("tiles", ["-compress", "LZW", "-define", "tiff:tile-geometry=16x16"]),
          ("planes", ["-interlace", "Plane"]), ("msb", ["-endian", "MSB", "-compress", "LZW"]),
          ("depth16", ["-depth", "16", "-compress", "Zip"])]
    for name, opts in gm:
        jobs.append((["gm", "convert", src("rgb.png")] + opts + ["gm-rgb-%s.tif" % name], None))
    for layout, opts in [("rgba", ["-compress", "Zip"]), ("grey", ["-colorspace", "Gray", "-compress", "LZW"]),
                         ("cmyk", ["-colorspace", "CMYK"]), ("palette", ["-type", "Palette"]),
                         ("bilevel-g4", ["-monochrome", "-compress", "Group4"]),
                         ("bilevel-g3", ["-monochrome", "-compress", "Fax"]),
                         ("float", ["-define", "tiff:sample-format=ieeefp", "-depth", "32"])]:
        srcname = "rgba.png" if layout == "rgba" else "rgb.png"
        jobs.append((["gm", "convert", src(srcname)] + opts + ["gm-%s.tif" % layout], None))
    for fmt in ["png", "jpg", "bmp", "gif", "ppm", "tga"]:
        jobs.append((["gm", "convert", src("rgb.png"), "+profile", "*", "gm-rgb." + fmt], None))
    for fmt in ["png", "bmp", "tga"]:
        jobs.append((["gm", "convert", src("rgba.png"), "gm-rgba." + fmt], None))
    return jobs


def other_format_jobs(tmp, out):
    """Targa, PCX, GIF, PAM, WebP and PSD in each layout ImageMagick and
    GraphicsMagick write, mostly of the narrow pictures, whose rows the
    formats pad or whose run-length packets cross rows."""
    src = lambda n: os.path.join(tmp, n)
    jobs = []
    types = [("rgb", "odd.png", []), ("rgba", "odd-rgba.png", []), ("grey", "odd.png", ["-colorspace", "Gray"]),
             ("palette", "odd.png", ["-type", "Palette"])]
    # Targa: every image type ImageMagick writes, raw and run-length, the
    # first row at the bottom (its default) or at the top.
    for layout, srcname, opts in types:
        for packing, popts in [("raw", []), ("rle", ["-compress", "RLE"])]:
            for origin, oopts in [("", []), ("-top", ["-orient", "TopLeft"])]:
                jobs.append((["convert", src(srcname)] + opts + popts + oopts +
                             [out + "/im-%s-%s%s.tga" % (layout, packing, origin)], None))
    for layout, opts in [("rgb", []), ("palette", ["-type", "Palette"]), ("grey", ["-colorspace", "Gray"])]:
        jobs.append((["convert", src("thin.png")] + opts + ["-compress", "RLE", out + "/im-thin-%s-rle.tga" % layout],
                     None))
    jobs.append((["convert", src("odd.png"), "-type", "Bilevel", out + "/im-bilevel.tga"], None))
    # (GraphicsMagick writes no run-length Targa; a comment becomes the image ID.)
    for layout, srcname, opts in types:
        jobs.append((["gm", "convert", src(srcname)] + opts + ["gm-%s.tga" % layout], None))
    jobs.append((["gm", "convert", src("odd.png"), "-comment", "seed", "gm-id.tga"], None))
    jobs.append((["gm", "convert", src("thin.png"), "gm-thin.tga"], None))
    # PCX: planes of 8 bits (RGB, RGBA), one 8-bit plane with the palette
    # at the end, one bit.
    for layout, srcname, opts in types + [("bilevel", "odd.png", ["-monochrome"])]:
        jobs.append((["convert", src(srcname)] + opts + [out + "/im-%s.pcx" % layout], None))
        if layout != "rgba":
            jobs.append((["gm", "convert", src(srcname)] + opts + ["gm-%s.pcx" % layout], None))
    jobs.append((["convert", src("thin.png"), out + "/im-thin.pcx"], None))
    # GIF: frames of other sizes and places, transparency, interlacing, the
    # smallest code sizes.
    frames = [src("odd.png"), src("odd-rgba.png"), src("thin.png")]
    jobs.append((["convert", "-delay", "10", "-loop", "0"] + frames + [out + "/im-frames.gif"], None))
    jobs.append((["gm", "convert", "-delay", "10"] + frames + ["gm-frames.gif"], None))
    for name, opts in [("2colours", ["-colors", "2"]), ("4colours", ["-colors", "4"]),
                       ("interlaced", ["-interlace", "GIF"])]:
        jobs.append((["convert", src("odd.png")] + opts + [out + "/im-%s.gif" % name], None))
    jobs.append((["convert", src("odd-rgba.png"), out + "/im-transparency.gif"], None))
    jobs.append((["convert", src("odd.png"), "GIF87:" + out + "/im-gif87.gif"], None))
    jobs.append((["gm", "convert", src("odd-rgba.png"), "gm-transparency.gif"], None))
    jobs.append((["gm", "convert", src("odd.png"), "-colors", "2", "gm-2colours.gif"], None))
    jobs.append((["convert", src("odd-rgba.png"), out + "/im-rgba.pam"], None))
    jobs.append((["gm", "convert", src("odd.png"), "-colorspace", "Gray", "gm-grey.pgm"], None))
    jobs.append((["gm", "convert", src("odd.png"), "-monochrome", "gm-bilevel.pbm"], None))
    # netpbm's plain PBM: bits without separators, rows wrapped at 70.
    jobs.append((["bash", "-o", "pipefail", "-c",
                  "gm convert '%s' -monochrome pbm:- | pnmtoplainpnm > netpbm-plain.pbm" % src("odd.png")], None))
    # WebP: lossy (VP8, with ALPH for transparency) and lossless (VP8L).
    for name, srcname, opts in [("lossy", "odd.png", ["-quality", "50"]), ("lossy-alpha", "odd-rgba.png", []),
                                ("lossless", "odd.png", ["-define", "webp:lossless=true"]),
                                ("lossless-alpha", "odd-rgba.png", ["-define", "webp:lossless=true"])]:
        jobs.append((["convert", src(srcname)] + opts + [out + "/im-%s.webp" % name], None))
    jobs.append((["gm", "convert", src("odd.png"), "gm-rgb.webp"], None))
    # PSD, to which exiftool adds image resources below. (GraphicsMagick
    # writes no PSD.)
    for layout, srcname, opts in types:
        jobs.append((["convert", src(srcname)] + IM_QUIET + opts + [out + "/im-odd-%s.psd" % layout], None))
    return jobs


def vips_jobs(tmp, out):
    jobs = []
    src = lambda n: os.path.join(tmp, n)
    for name, opts in [("none", ""), ("lzw", "compression=lzw"), ("deflate", "compression=deflate"),
                       ("packbits", "compression=packbits"), ("jpeg", "compression=jpeg,Q=80"),
                       ("webp", "compression=webp"), ("webp-lossless", "compression=webp,lossless"),
                       ("zstd", "compression=zstd"),
                       ("lzw-predictor-horizontal", "compression=lzw,predictor=horizontal"),
                       ("deflate-tiles", "compression=deflate,tile,tile-width=16,tile-height=16"),
                       ("jpeg-tiles", "compression=jpeg,tile,tile-width=16,tile-height=16"),
                       ("bigtiff", "compression=lzw,bigtiff"),
                       ("pyramid", "tile,tile-width=16,tile-height=16,pyramid"),
                       ("pyramid-subifd", "tile,tile-width=16,tile-height=16,pyramid,subifd,compression=deflate")]:
        jobs.append((["vips", "copy", src("rgb.png"), "%s/vips-rgb-%s.tif[%s]" % (out, name, opts)], None))
    for name, srcname, opts in [("rgba", "rgba.png", "compression=lzw"), ("grey", "grey.png", ""),
                                ("bilevel-g4", "grey.png", "compression=ccittfax4,bitdepth=1"),
                                ("grey4", "grey.png", "bitdepth=4"), ("grey2-tiles", "grey.png",
                                                                      "bitdepth=2,tile,tile-width=16,tile-height=16"),
                                ("miniswhite", "grey.png", "miniswhite,bitdepth=1"),
                                ("rgba-premultiplied", "rgba.png", "premultiply")]:
        jobs.append((["vips", "copy", src(srcname), "%s/vips-%s.tif[%s]" % (out, name, opts)], None))
    # Floats and 16 bits: vips casts a picture to the format asked.
    jobs.append((["vips", "cast", src("rgb.png"), out + "/vips-rgb16.tif[compression=deflate,predictor=horizontal]",
                  "ushort"], None))
    jobs.append((["vips", "cast", src("rgb.png"), out + "/vips-float.tif[compression=deflate,predictor=float]",
                  "float"], None))
    jobs.append((["vips", "cast", src("grey.png"), out + "/vips-grey-signed.tif", "short"], None))
    for fmt in ["png", "jpg", "gif", "webp"]:
        jobs.append((["vips", "copy", src("rgb.png"), out + "/vips-rgb." + fmt], None))
    # (A PPM's comment holds the time it was written.)
    jobs.append((["vips", "copy", src("rgb.png"), out + "/vips-rgb.ppm[strip]"], None))
    jobs.append((["vips", "copy", src("rgba.png"), out + "/vips-rgba.png"], None))
    jobs.append((["vips", "copy", src("rgb.png"), out + "/vips-progressive.jpg[interlace]"], None))
    for name, srcname, opts in [("jpg", "rgb.png", "optimize-coding,subsample-mode=off,restart-interval=2"),
                                ("jpg", "grey.png", "Q=50"), ("png", "rgb.png", "interlace"),
                                ("png", "rgb.png", "palette,bitdepth=4"), ("png", "grey.png", "bitdepth=1"),
                                ("png", "rgba.png", "palette"), ("webp", "rgba.png", "lossless"),
                                ("gif", "rgba.png", "dither=0")]:
        tag = opts.split("=")[0].split(",")[0] if opts else "default"
        stem = "vips-%s-%s" % (srcname.split(".")[0], tag)
        jobs.append((["vips", "copy", src(srcname), "%s/%s.%s[%s]" % (out, stem, name, opts)], None))
    jobs.append((["vips", "magicksave", src("rgb.png"), out + "/vips-rgb.bmp"], None))
    jobs.append((["vips", "magicksave", src("rgba.png"), out + "/vips-rgba.psd"], None))
    jobs.append((["vips", "magicksave", src("rgb.png"), out + "/vips-rgb.tga"], None))
    return jobs


PILLOW = r'''
import sys
from PIL import Image
src, out = sys.argv[1], sys.argv[2]
def load(name):
    return Image.open(src + "/" + name).copy()
rgb, rgba, grey = load("rgb.png"), load("rgba.png"), load("grey.png")
layouts = {"rgb": rgb, "rgba": rgba, "grey": grey, "cmyk": rgb.convert("CMYK"), "palette": rgb.quantize(32),
           "bilevel": grey.convert("1"), "la": rgba.convert("LA"), "i16": grey.convert("I;16"),
           "float": grey.convert("F"), "i32": grey.convert("I"), "lab": load("lab.tif"),
           "ycbcr": rgb.convert("YCbCr")}
codecs = {"rgb": ["raw", "tiff_lzw", "tiff_adobe_deflate", "packbits", "jpeg", "lzma", "zstd", "webp"],
          "rgba": ["raw", "tiff_lzw", "tiff_deflate", "zstd"], "grey": ["raw", "tiff_lzw", "jpeg", "packbits"],
          "cmyk": ["raw", "tiff_lzw", "jpeg"], "palette": ["raw", "tiff_lzw", "packbits"],
          "bilevel": ["raw", "group3", "group4", "tiff_ccitt", "packbits"], "la": ["raw", "tiff_adobe_deflate"],
          "i16": ["raw", "tiff_lzw"], "float": ["raw", "tiff_adobe_deflate"], "i32": ["raw"], "lab": ["raw"],
          "ycbcr": ["raw"]}
for layout, names in codecs.items():
    for codec in names:
        layouts[layout].save("%s/pillow-%s-%s.tif" % (out, layout, codec), compression=codec)
exif = Image.Exif()
exif[0x010F], exif[0x0110] = "Zintra", "Seed"
exif[0x8769] = {0x829A: 1 / 60, 0x9003: "2020:01:02 03:04:05"}
exif[0x8825] = {1: "N", 2: (48.0, 51.0, 30.0), 3: "E", 4: (2.0, 21.0, 7.0)}
# Pillow's own TIFF writer (no codec) takes the directories as bytes.
rgb.save(out + "/pillow-rgb-exif.tif", exif=exif.tobytes())
rgb.save(out + "/pillow-rgb-exif.jpg", exif=exif)
rgb.save(out + "/pillow-rgb-exif.png", exif=exif)
rgb.save(out + "/pillow-rgb-dpi.tif", dpi=(300, 300), compression="tiff_adobe_deflate")
for fmt in ["png", "jpg", "bmp", "gif", "ppm", "tga"]:
    rgb.save(out + "/pillow-rgb." + fmt)
for fmt in ["png", "tga"]:
    rgba.save(out + "/pillow-rgba." + fmt)
grey.save(out + "/pillow-grey.pgm")
grey.save(out + "/pillow-grey.bmp")
rgb.quantize(16).save(out + "/pillow-palette.bmp")
rgb.quantize(16).save(out + "/pillow-palette.png")
rgb.save(out + "/pillow-progressive.jpg", progressive=True, quality=80, subsampling=2)
rgb.save(out + "/pillow-444.jpg", subsampling=0, quality=95)
rgb.convert("CMYK").save(out + "/pillow-cmyk.jpg")
grey.save(out + "/pillow-grey.jpg")
rgb.save(out + "/pillow-rle.tga", compression="tga_rle")
rgba.save(out + "/pillow-rgba-rle.tga", compression="tga_rle")
rgb.quantize(16).save(out + "/pillow-palette4.png", bits=4)
grey.convert("I;16").save(out + "/pillow-grey16.png")
grey.convert("1").save(out + "/pillow-bilevel.png")
grey.convert("1").save(out + "/pillow-bilevel.bmp")
grey.convert("1").save(out + "/pillow-bilevel.pbm")
rgba.save(out + "/pillow-rgba.gif", transparency=0, interlace=True)
rgb.save(out + "/pillow-rgb.webp", quality=70)
rgba.save(out + "/pillow-rgba-lossless.webp", lossless=True)
# Narrow pictures in every Targa and PCX mode Pillow writes, Targa raw and
# run-length, each origin, with an image ID.
odd, odd_rgba, thin = load("odd.png"), load("odd-rgba.png"), load("thin.png")
modes = {"bilevel": odd.convert("1"), "grey": odd.convert("L"), "la": odd_rgba.convert("LA"),
         "palette": odd.quantize(8), "rgb": odd, "rgba": odd_rgba}
for name, picture in modes.items():
    for packing in ["raw", "rle"]:
        for origin in [-1, 1]:
            picture.save("%s/pillow-odd-%s-%s%s.tga" % (out, name, packing, "-top" if origin == 1 else ""),
                         compression="tga_rle" if packing == "rle" else None, orientation=origin)
odd.save(out + "/pillow-odd-id.tga", id_section=b"seed")
thin.save(out + "/pillow-thin-rle.tga", compression="tga_rle")
thin.convert("L").save(out + "/pillow-thin-grey-rle.tga", compression="tga_rle")
for name in ["bilevel", "grey", "palette", "rgb"]:
    modes[name].save("%s/pillow-odd-%s.pcx" % (out, name))
thin.save(out + "/pillow-thin.pcx")
# GIF: frames with transparency and disposal, a comment; the smallest palette.
frames = [odd.quantize(4), odd.transpose(Image.FLIP_LEFT_RIGHT).quantize(4), odd.quantize(2)]
frames[0].save(out + "/pillow-frames.gif", save_all=True, append_images=frames[1:], duration=[10, 20, 30],
               disposal=[0, 1, 2], transparency=0, loop=0, comment=b"seed")
odd.convert("1").save(out + "/pillow-bilevel.gif")
# WebP with its metadata chunks (EXIF, XMP) beside lossy, lossless and
# transparent pictures, and frames.
xmp = b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">' \
      b'<rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format="image/webp"/></rdf:RDF></x:xmpmeta>'
odd.save(out + "/pillow-exif.webp", quality=60, exif=exif.tobytes(), xmp=xmp)
odd_rgba.save(out + "/pillow-alpha-exif.webp", quality=60, exif=exif.tobytes())
odd_rgba.save(out + "/pillow-lossless-xmp.webp", lossless=True, xmp=xmp)
odd.save(out + "/pillow-frames.webp", save_all=True, append_images=[odd_rgba, odd], duration=20, lossless=True)
'''

# exiftool's EXIF and GPS directories on some of the TIFFs above and on a
# JPEG and a PNG; exiftool writes no BigTIFF.
EXIF = ["-Make=Zintra", "-Model=Seed", "-Software=exiftool", "-Artist=Seeds", "-DateTimeOriginal=2020:01:02 03:04:05",
        "-ExposureTime=1/60", "-FNumber=2.8", "-ISO=200", "-FocalLength=35", "-Orientation#=1",
        "-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E",
        "-GPSAltitude=35", "-GPSAltitudeRef=0", "-GPSTimeStamp=12:00:00", "-GPSDateStamp=2020:01:02"]
EXIF_ON = {"tiffcp-rgb-lzw-2.tif": "exif-tiffcp-rgb-lzw-2.tif", "tiffcp-rgb-tiles-zip-2.tif":
           "exif-tiffcp-rgb-tiles-zip-2.tif", "tiffcp-rgb-be-lzw-2.tif": "exif-tiffcp-rgb-be-lzw-2.tif",
           "tiffcp-grey16-zip-2.tif": "exif-tiffcp-grey16-zip-2.tif", "im-rgb-jpeg.tif": "exif-im-rgb-jpeg.tif",
           "gm-rgb-msb.tif": "exif-gm-rgb-msb.tif", "vips-rgb-deflate-tiles.tif": "exif-vips-rgb-deflate-tiles.tif",
           "pillow-cmyk-tiff_lzw.tif": "exif-pillow-cmyk-lzw.tif", "im-rgb.jpg": "exif-im-rgb.jpg",
           "vips-rgb.png": "exif-vips-rgb.png", "tiffcp-bilevel-g4.tif": "exif-tiffcp-bilevel-g4.tif"}


# Image resources and APP segments as exiftool adds them to a Photoshop
# file, a JPEG and a WebP: EXIF with its thumbnail (IFD1), IPTC, XMP, and
# Photoshop's thumbnail resource, itself a JPEG with EXIF; and to TIFFs, the
# thumbnail resource in their Photoshop tag. THUMB is the thumbnail in the
# temporary folder.
META = ["-api", "Compact=All", "-IPTC:Keywords=seed", "-IPTC:City=Paris", "-XMP-dc:Title=seed"]
META_ON = [("im-odd-rgb.psd", "meta-im-odd-rgb.psd", EXIF + META + ["-PhotoshopThumbnail<=THUMB"]),
           ("im-odd-rgba.psd", "meta-im-odd-rgba.psd", EXIF + ["-ThumbnailImage<=THUMB", "-IPTC:Keywords=seed"]),
           ("im-odd-grey.psd", "meta-im-odd-grey.psd", ["-Make=Zintra", "-PhotoshopThumbnail<=THUMB"]),
           ("im-rgb.jpg", "meta-im-rgb.jpg", EXIF + META + ["-ThumbnailImage<=THUMB"]),
           ("pillow-progressive.jpg", "meta-pillow-progressive.jpg", ["-Make=Zintra", "-ThumbnailImage<=THUMB"]),
           ("im-lossy.webp", "meta-im-lossy.webp", EXIF + ["-ThumbnailImage<=THUMB"]),
           ("im-lossless-alpha.webp", "meta-im-lossless-alpha.webp", EXIF + META[:2] + ["-XMP-dc:Title=seed"]),
           # TIFFs whose Photoshop tag (34377) holds a thumbnail resource.
           ("tiffcp-rgb-lzw.tif", "meta-tiffcp-rgb-lzw-photoshop.tif", ["-PhotoshopThumbnail<=THUMB"]),
           ("tiffcp-rgb-be.tif", "meta-tiffcp-rgb-be-photoshop.tif",
            EXIF + ["-PhotoshopThumbnail<=THUMB"])]


def jfxx(jpeg, kind, body):
    """`jpeg` with a JFXX extension segment (APP0) of `kind` after its first
    segment: 0x10 a JPEG thumbnail, 0x11 one byte a pixel after a palette,
    0x13 RGB. No writer here makes one."""
    segment = b"JFXX\0" + bytes([kind]) + body
    app0 = b"\xFF\xE0" + (len(segment) + 2).to_bytes(2, "big") + segment
    first = 4 + int.from_bytes(jpeg[4:6], "big") if jpeg[2:4] == b"\xFF\xE0" else 2
    return jpeg[:first] + app0 + jpeg[first:]


def jfxx_seeds(tmp, out):
    with open(os.path.join(out, "pillow-rgb.jpg"), "rb") as f:
        jpeg = f.read()
    with open(os.path.join(tmp, "thumb-exif.jpg"), "rb") as f:
        thumb = f.read()
    pixels = bytes((x * 50 + y * 7) & 255 for y in range(3) for x in range(4 * 3))
    palette = bytes(v for i in range(256) for v in (i, 255 - i, i // 2))
    for name, kind, body in [("jfxx-jpeg.jpg", 0x10, thumb), ("jfxx-rgb.jpg", 0x13, bytes([4, 3]) + pixels),
                             ("jfxx-palette.jpg", 0x11, bytes([4, 3]) + palette + pixels[:12])]:
        with open(os.path.join(out, name), "wb") as f:
            f.write(jfxx(jpeg, kind, body))


def targa_rle(pixels, size):
    """Targa run-length packets over the whole picture, runs of equal pixels
    and raw stretches crossing rows as TGA 1.0 allows."""
    units = [pixels[i:i + size] for i in range(0, len(pixels), size)]
    packed, i = b"", 0
    while i < len(units):
        run = 1
        while i + run < len(units) and run < 128 and units[i + run] == units[i]:
            run += 1
        if run > 1:
            packed += bytes([0x80 | (run - 1)]) + units[i]
        else:
            raw = 1
            while i + raw < len(units) and raw < 128 and units[i + raw] != units[i + raw - 1]:
                raw += 1
            packed += bytes([raw - 1]) + b"".join(units[i:i + raw])
            run = raw
        i += run
    return packed


def targa(kind, bits, width, height, pixels, descriptor=0, image_id=b"", cmap=(0, 0, 0, b""), footer=None):
    """A Targa file: `kind` its image type (9 to 11 run-length), `cmap` the
    first entry, count and bits of the colour map and its bytes, `footer`
    the TGA 2.0 extension area's postage stamp and developer data or None."""
    first, count, entry_bits, table = cmap
    le = lambda v, n: v.to_bytes(n, "little")
    head = bytes([len(image_id), 1 if count else 0, kind]) + le(first, 2) + le(count, 2) + bytes([entry_bits])
    head += le(0, 2) + le(0, 2) + le(width, 2) + le(height, 2) + bytes([bits, descriptor])
    data = targa_rle(pixels, (bits + 7) // 8) if kind >= 9 else pixels
    body = head + image_id + table + data
    if footer is None:
        return body
    stamp, developer = footer
    developer_at = len(body)
    body += developer
    extension_at = len(body)
    area = bytearray(495)
    area[0:2] = le(495, 2)
    area[2:8] = b"Zintra"
    area[426:432] = b"Zintra"
    area[482:486] = le(extension_at + 495, 4)  # postage stamp
    area[494] = 3 if descriptor & 15 == 8 else 0
    body += bytes(area) + stamp
    return body + le(extension_at, 4) + le(developer_at if developer else 0, 4) + b"TRUEVISION-XFILE.\0"


def targa_seeds(out):
    """Targa forms no writer here makes, byte by byte: 15- and 16-bit
    pixels, colour maps of 16- and 32-bit entries from a first index above
    0, each origin, alpha bits, an image ID and a TGA 2.0 footer with its
    extension area, postage stamp and developer area."""
    w, h = 5, 3
    le = lambda v, n: v.to_bytes(n, "little")
    p16 = b"".join(le(((x * 6) << 10) | ((y * 10) << 5) | (x + y) * 3 | (0x8000 if x else 0), 2)
                   for y in range(h) for x in range(w))
    p24 = bytes(v for y in range(h) for x in range(w) for v in ((x * 60) & 255, y * 100, 90 if x < 2 else 30))
    p32 = bytes(v for y in range(h) for x in range(w) for v in (x * 60, y * 100, 90, 255 - x * 50))
    grey = bytes((x * 40 + y * 20) if x != 2 else 7 for y in range(h) for x in range(w))
    index = bytes(4 + (x + y) % 3 for y in range(h) for x in range(w))
    map16 = b"".join(le(0x7C00 >> (5 * i) | 0x8000, 2) for i in range(3))
    map32 = bytes(v for i in range(3) for v in (i * 80, 255 - i * 80, 40, 128 + i))
    files = {
        "16-raw": targa(2, 16, w, h, p16, descriptor=1),
        "15-rle": targa(10, 15, w, h, p16, descriptor=0x20),
        "16-rle-right": targa(10, 16, w, h, p16, descriptor=0x11),
        "map16-first4": targa(1, 8, w, h, index, cmap=(4, 3, 16, map16)),
        "map32-rle-top": targa(9, 8, w, h, index, descriptor=0x20, cmap=(4, 3, 32, map32)),
        "map15-rle": targa(9, 8, w, h, index, cmap=(4, 3, 15, map16)),
        "24-footer-stamp": targa(2, 24, w, h, p24, descriptor=0x30, image_id=b"id",
                                 footer=(bytes([2, 2]) + p24[:12], b"dev")),
        "32-rle-footer": targa(10, 32, w, h, p32, descriptor=0x28, footer=(bytes([1, 1]) + p32[:4], b"")),
        "grey-rle-footer": targa(11, 8, w, h, grey, image_id=b"seed", footer=(b"\0\0", b"")),
    }
    for name, data in files.items():
        with open(os.path.join(out, "made-%s.tga" % name), "wb") as f:
            f.write(data)


def iff_seeds(out):
    """A chunky IFF (PBM) of odd width, rows padded to even, in ByteRun1, with
    a CAMG chunk; the file tests' seeds hold the uncompressed one and ILBMs."""
    w, h = 13, 5
    be = lambda v, n: v.to_bytes(n, "big")
    chunk = lambda kind, data: kind + be(len(data), 4) + data + (b"\0" if len(data) % 2 else b"")
    bmhd = be(w, 2) + be(h, 2) + be(0, 4) + bytes([8, 0, 1, 0]) + be(0, 2) + bytes([10, 11]) + be(w, 2) + be(h, 2)
    cmap = bytes(v for i in range(256) for v in (i, 255 - i, (i * 3) & 255))
    body = b""
    for y in range(h):
        row = bytes(min(x, 6) * 20 + y for x in range(w)) + b"\0"
        # A literal of six, then a run of the rest (the row's last pixels alike).
        body += bytes([5]) + row[:6] + bytes([257 - (len(row) - 6)]) + row[6:7]
        row = row[:6] + row[6:7] * (len(row) - 6)
    form = b"PBM " + chunk(b"BMHD", bmhd) + chunk(b"CAMG", be(0, 4)) + chunk(b"CMAP", cmap) + chunk(b"BODY", body)
    with open(os.path.join(out, "made-pbm-byterun.iff"), "wb") as f:
        f.write(b"FORM" + be(len(form), 4) + form)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: writer_seeds.py FOLDER")
    out = os.path.abspath(sys.argv[1])
    for tool in ["convert", "gm", "vips", "tiffcp", "exiftool", "pnmtoplainpnm"]:
        if not shutil.which(tool):
            sys.exit("writer_seeds.py: %s is missing (tools/common.sh installs it)" % tool)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    with tempfile.TemporaryDirectory() as tmp:
        sources(tmp)
        jobs = tiffcp_jobs(tmp, out) + magick_jobs(tmp, out) + other_format_jobs(tmp, out) + vips_jobs(tmp, out)
        jobs.append(([sys.executable, "-c", PILLOW, tmp, out], None))
        workers = max(1, min(3, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            failed = []
            for done in [pool.submit(run, *argv, cwd=out) for argv, _ in jobs]:
                try:
                    done.result()
                except RuntimeError as e:
                    failed.append(str(e))
            if failed:
                sys.exit("\n".join(failed))
        for name, tagged in sorted(EXIF_ON.items()):
            shutil.copyfile(os.path.join(out, name), os.path.join(out, tagged))
            run("exiftool", "-q", "-overwrite_original", *EXIF, os.path.join(out, tagged))
        # The thumbnail with EXIF of its own, as nested in a JFXX segment or
        # a Photoshop thumbnail resource.
        thumb = os.path.join(tmp, "thumb-exif.jpg")
        shutil.copyfile(os.path.join(tmp, "thumb.jpg"), thumb)
        run("exiftool", "-q", "-overwrite_original", "-Make=Thumb", "-Orientation#=1", thumb)
        for name, tagged, args in META_ON:
            shutil.copyfile(os.path.join(out, name), os.path.join(out, tagged))
            args = [a.replace("THUMB", thumb) for a in args]
            run("exiftool", "-q", "-overwrite_original", *args, os.path.join(out, tagged))
        jfxx_seeds(tmp, out)
    targa_seeds(out)
    iff_seeds(out)
    print("%d seeds from other writers in %s" % (len(os.listdir(out)), out))


if __name__ == "__main__":
    main()
