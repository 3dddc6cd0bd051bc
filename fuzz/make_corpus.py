#!/usr/bin/env python3
"""Writes the seed corpus of the fuzzers (fuzz/corpus/<fuzzer>/): small valid and broken inputs.
Run again after changing it; crash regressions are added beside these by hand."""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def put(fuzzer, name, data):
    folder = os.path.join(HERE, "corpus", fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def stride(bits, width):
    return (bits * width + 31) // 32 * 4


def info(width, height, bits, size_image=0, clr_used=0, size=40, planes=1, compression=0):
    return struct.pack("<IiiHHIIiiII", size, width, height, planes, bits, compression, size_image, 0, 0,
                       clr_used, 0)


def bmp(width, height, bits, colors=0, clr_used=0, off=None, cut=0, size_image=0):
    table = bytes((i * 37) & 0xFF for i in range(4 * colors))
    pixels = bytes((i * 7) & 0xFF for i in range(stride(bits, width) * height))
    head = info(width, height, bits, size_image, clr_used)
    off = 54 + len(table) if off is None else off
    data = b"BM" + struct.pack("<IHHI", 54 + len(table) + len(pixels), 0, 0, off) + head + table + pixels
    return data[:len(data) - cut] if cut else data


def core(width, height, bits, colors):
    table = bytes((i * 11) & 0xFF for i in range(3 * colors))
    pixels = bytes(stride(bits, width) * height)
    head = struct.pack("<IHHHH", 12, width, height, 1, bits)
    return b"BM" + struct.pack("<IHHI", 26 + len(table) + len(pixels), 0, 0, 26 + len(table)) + head + table + pixels


def packed_dib():
    put("packed_dib", "rgb24_3x2.bmp", bmp(3, 2, 24))
    put("packed_dib", "rgb24_641x2_padded.bmp", bmp(641, 2, 24))
    put("packed_dib", "pal8_4x4.bmp", bmp(4, 4, 8, colors=256))
    put("packed_dib", "pal8_used3.bmp", bmp(4, 2, 8, colors=3, clr_used=3))
    put("packed_dib", "pal1_9x3.bmp", bmp(9, 3, 1, colors=2))
    put("packed_dib", "pal4_5x2.bmp", bmp(5, 2, 4, colors=16))
    put("packed_dib", "rgb16_3x3.bmp", bmp(3, 3, 16))
    put("packed_dib", "rgb32_2x2.bmp", bmp(2, 2, 32))
    put("packed_dib", "core_pal8.bmp", core(4, 2, 8, 256))
    put("packed_dib", "core_rgb24.bmp", core(3, 2, 24, 0))
    put("packed_dib", "bare_dib_rgb24.dib", bmp(3, 2, 24)[14:])
    put("packed_dib", "truncated_pixels.bmp", bmp(5, 5, 24, cut=7))
    put("packed_dib", "truncated_header.bmp", bmp(5, 5, 24)[:30])
    put("packed_dib", "huge_height.bmp", bmp(1, 1, 24)[:22] + struct.pack("<i", 0x7FFFFFFF) + bmp(1, 1, 24)[26:])
    put("packed_dib", "negative_width.bmp", bmp(1, 1, 24)[:18] + struct.pack("<i", -4) + bmp(1, 1, 24)[22:])
    put("packed_dib", "too_many_colours.bmp", bmp(2, 2, 8, colors=2, clr_used=0x10000))
    put("packed_dib", "offbits_past_end.bmp", bmp(2, 2, 24, off=0xFFFFFFF0))
    put("packed_dib", "small_size_image.bmp", bmp(4, 4, 24, size_image=3))
    put("packed_dib", "rle8.bmp", b"BM" + struct.pack("<IHHI", 70, 0, 0, 54) + info(2, 2, 8, compression=1) + bytes(16))
    put("packed_dib", "empty", b"")


def raw(width, height, pixel_bytes):
    return bytes(range(16)) + struct.pack("<ii", width, height) + bytes((i * 5) & 0xFF for i in range(pixel_bytes))


def raw_still():
    put("raw_still", "2x2.raw", raw(2, 2, 16))
    put("raw_still", "3x5.raw", raw(3, 5, 60))
    put("raw_still", "3x2_with_tail.raw", raw(3, 2, 24 + 7))
    put("raw_still", "40x30.raw", raw(40, 30, 120 * 30))
    put("raw_still", "header_only.raw", raw(1, 1, 0))
    put("raw_still", "too_short.raw", raw(1, 1, 0)[:23])
    put("raw_still", "zero_width.raw", raw(0, 4, 16))
    put("raw_still", "negative_height.raw", raw(2, -2, 16))
    put("raw_still", "pixels_short.raw", raw(4, 4, 47))
    put("raw_still", "huge.raw", raw(0x7FFFFFFF, 0x7FFFFFFF, 8))


def container():
    one = lambda t, v: b"\x00" + struct.pack("<HI", t, v)
    enum = lambda t, n, c, d, items: b"\x01" + struct.pack("<HIII", t, n, c, d) + items
    put("twain_container", "onevalue_uint16_5", one(4, 5))
    put("twain_container", "onevalue_int16_minus1", one(1, 0xFFFFFFFF))
    put("twain_container", "onevalue_short", b"\x00" + struct.pack("<HH", 4, 5))
    put("twain_container", "enum_units", enum(4, 6, 5, 5, struct.pack("<6H", 0, 1, 2, 3, 4, 5)))
    put("twain_container", "enum_xfermech", enum(4, 3, 2, 0, struct.pack("<3H", 0, 1, 2)))
    put("twain_container", "enum_empty", enum(4, 0, 9, 9, b""))
    put("twain_container", "enum_fix32", enum(7, 2, 1, 0, struct.pack("<2I", 300 << 16, 150 << 16)))
    put("twain_container", "enum_count_too_big", enum(4, 1000, 0, 0, struct.pack("<2H", 1, 2)))
    put("twain_container", "enum_count_wraps", enum(7, 0x40000001, 0, 0, struct.pack("<I", 1)))
    put("twain_container", "enum_bad_index", enum(4, 2, 2, 0, struct.pack("<2H", 1, 2)))
    put("twain_container", "enum_bad_type", enum(0x20, 1, 0, 0, struct.pack("<I", 1)))
    put("twain_container", "enum_head_short", enum(4, 1, 0, 0, b"")[:10])


def companion_table():
    def name(text):
        units = text.encode("utf-16-le") + b"\x00\x00"
        return units + bytes(256 - len(units))

    def table(names, count, flags=None):
        body = b""
        for i in range(15):
            entry = name(names[i]) if i < len(names) else bytes(256)
            body += entry + struct.pack("<I", (flags or {}).get(i, 0))
        return body + struct.pack("<I", count) + bytes(96)

    cam = "USB PC Camera"
    put("companion_table", "hold_from_entry0", bytes([0x03]) + table([cam, "Other"], 2))
    put("companion_table", "release_entry1", bytes([0x06]) + table(["Other", cam, cam], 3, {1: 0xFFFF, 2: 0xFFFF}))
    put("companion_table", "hold_by_name", bytes([0x01]) + table(["Other", cam], 2) + cam.encode("utf-16-le"))
    put("companion_table", "count_above_15", bytes([0x03]) + table([cam] * 15, 0xFFFFFFFF))
    put("companion_table", "name_without_zero", bytes([0x03]) + b"\x41\x00" * 130 + table([], 1)[260:])
    put("companion_table", "view_too_small", bytes([0x03]) + table([cam], 1)[:3999])
    put("companion_table", "empty_name", bytes([0x01]) + table([cam], 1))


def thumbnail():
    put("thumbnail", "rgb24_3x2.bmp", bmp(3, 2, 24))
    put("thumbnail", "rgb24_200x10_wide.bmp", bmp(200, 10, 24))
    put("thumbnail", "rgb24_5x90_tall.bmp", bmp(5, 90, 24))
    put("thumbnail", "rgb24_1x1.bmp", bmp(1, 1, 24))
    top_down = bmp(4, 3, 24)
    put("thumbnail", "rgb24_top_down.bmp", top_down[:22] + struct.pack("<i", -3) + top_down[26:])
    put("thumbnail", "pal8.bmp", bmp(4, 4, 8, colors=256))
    put("thumbnail", "truncated_pixels.bmp", bmp(5, 5, 24, cut=7))
    put("thumbnail", "cut_header.bmp", bmp(5, 5, 24)[:40])
    put("thumbnail", "offbits_past_end.bmp", bmp(2, 2, 24, off=0xFFFFFFF0))
    put("thumbnail", "min_height.bmp", top_down[:22] + struct.pack("<i", -0x80000000) + top_down[26:])
    put("thumbnail", "not_bmp", b"PK\x03\x04" + bytes(60))


def program_stream():
    # Each seed: one byte choosing where the stream is cut into two samples, then the stream.
    def pack2(stuffing=0):
        return b"\x00\x00\x01\xba\x44\x00\x04\x00\x04\x01\x01\x89\xc3" + bytes([0xF8 | stuffing]) + b"\xff" * stuffing

    pack1 = b"\x00\x00\x01\xba\x21\x00\x01\x00\x01\x80\x1b\x83"
    system = b"\x00\x00\x01\xbb\x00\x06\x80\x1b\x83\x04\xe1\xff"

    def packet(stream, body, claimed=None):
        return b"\x00\x00\x01" + bytes([stream]) + struct.pack(">H", len(body) if claimed is None else claimed) + body

    def pes2(stream, payload, header=5):
        return packet(stream, bytes([0x81, 0x80 if header else 0, header]) + b"\x21" + b"\x01" * (header - 1) + payload
                      if header else bytes([0x81, 0, 0]) + payload)

    def pes1(stream, payload, stuffing=0, buffer=True, stamps=b"\x21\x00\x01\x00\x01"):
        return packet(stream, b"\xff" * stuffing + (b"\x60\x2e" if buffer else b"") + stamps + payload)

    video = pes2(0xE0, b"\x00\x00\x01\xb3frame")
    put("mpeg2_program_stream", "mpeg2_pack", b"\x10" + pack2() + system + video + pes2(0xC0, b"sound" * 8) + b"\x00\x00\x01\xb9")
    put("mpeg2_program_stream", "mpeg2_stuffing", b"\x07" + pack2(7) + pes2(0xE0, b"x", 0) + packet(0xBE, b"\xff" * 20))
    put("mpeg2_program_stream", "mpeg1_pack", b"\x05" + pack1 + pes1(0xE0, b"m1", 3) + pes1(0xC0, b"a", 0, False, b"\x0f"))
    put("mpeg2_program_stream", "mpeg1_pts_dts", b"\x20" + pack1 + pes1(0xE0, b"pd", 16, True, b"\x31" + b"\x01" * 9))
    put("mpeg2_program_stream", "garbage_between", b"\x30" + b"junk\x00\x00" + pack2() + video + b"\x00\x00\x01\x05xx" + pack2() + video)
    put("mpeg2_program_stream", "claims_more", b"\x03" + pack2() + packet(0xE0, b"\x81\x80\x05short", 4000))
    put("mpeg2_program_stream", "cut_short", b"\x09" + packet(0xE0, b"\x81\x00\x00ab", 40) + pack2() + video + pack2() + video)
    put("mpeg2_program_stream", "zero_length", b"\x02" + pack2() + packet(0xE0, b"") + packet(0xC0, b"") + video)
    put("mpeg2_program_stream", "header_data_too_long", b"\x04" + pack2() + packet(0xE0, b"\x81\x80\xc8\x01\x02"))
    put("mpeg2_program_stream", "private_and_map", b"\x06" + pack2() + packet(0xBF, b"\x00nav") + packet(0xBC, b"map") + video)


def frame_convert():
    # Each seed: the layout (format | 0x80 for top-down rows, width, height, stride; 16-bit
    # little-endian, the sizes one less than they are) and the frame.
    formats = {"bgr24": 0, "bgr32": 1, "yuy2": 2, "uyvy": 3, "nv12": 4, "i420": 5, "mjpg": 6}

    def head(fmt, w, h, stride=0, top_down=False):
        return bytes([formats[fmt] | (0x80 if top_down else 0)]) + struct.pack("<HHH", w - 1, h - 1, stride)

    def ramp(n):
        return bytes((i * 29 + 16) & 0xFF for i in range(n))

    # JPEG frames made by the JPEG library's own encoder from a small gradient.
    def jpeg(w, h, sample, grey=False):
        ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(
            v for y in range(h) for x in range(w) for v in (30 + 190 * x // w, 20 + 200 * y // h, 180 - 120 * y // h))
        with tempfile.TemporaryDirectory() as tmp:
            src, dst = os.path.join(tmp, "in.ppm"), os.path.join(tmp, "out.jpg")
            with open(src, "wb") as f:
                f.write(ppm)
            args = ["cjpeg", "-quality", "80", "-outfile", dst]
            args += ["-grayscale"] if grey else ["-sample", sample]
            subprocess.run(args + [src], check=True)
            with open(dst, "rb") as f:
                return f.read()

    def without_dht(data):
        out, i = bytearray(data[:2]), 2
        while i + 4 <= len(data) and data[i] == 0xFF and data[i + 1] != 0xDA:
            length = struct.unpack(">H", data[i + 2:i + 4])[0]
            if data[i + 1] != 0xC4:
                out += data[i:i + 2 + length]
            i += 2 + length
        return bytes(out + data[i:])

    put("frame_convert", "yuy2_8x4", head("yuy2", 8, 4) + ramp(64))
    put("frame_convert", "uyvy_5x3_stride16", head("uyvy", 5, 3, 16) + ramp(48))
    put("frame_convert", "nv12_7x5", head("nv12", 7, 5) + ramp(59))
    put("frame_convert", "i420_6x4_stride8", head("i420", 6, 4, 8) + ramp(48))
    put("frame_convert", "bgr24_top_down", head("bgr24", 3, 2, 0, True) + ramp(24))
    put("frame_convert", "bgr32_2x2", head("bgr32", 2, 2) + ramp(16))
    put("frame_convert", "nv12_short", head("nv12", 8, 8) + ramp(95))
    put("frame_convert", "yuy2_stride_too_small", head("yuy2", 8, 2, 15) + ramp(32))
    mjpg = {
        "mjpg_422_32x16": jpeg(32, 16, "2x1"),
        "mjpg_420_17x9": jpeg(17, 9, "2x2"),
        "mjpg_444_8x8": jpeg(8, 8, "1x1"),
        "mjpg_grey_24x8": jpeg(24, 8, "", grey=True),
    }
    mjpg["mjpg_422_32x16_no_dht"] = without_dht(mjpg["mjpg_422_32x16"])
    sizes = {"mjpg_422_32x16": (32, 16), "mjpg_420_17x9": (17, 9), "mjpg_444_8x8": (8, 8),
             "mjpg_grey_24x8": (24, 8), "mjpg_422_32x16_no_dht": (32, 16)}
    for name, data in mjpg.items():
        w, h = sizes[name]
        put("frame_convert", name, head("mjpg", w, h) + data)
    whole = mjpg["mjpg_422_32x16"]
    put("frame_convert", "mjpg_cut", head("mjpg", 32, 16) + whole[:len(whole) * 2 // 3])
    put("frame_convert", "mjpg_other_size", head("mjpg", 16, 32) + whole)
    put("frame_convert", "mjpg_empty", head("mjpg", 32, 16))


packed_dib()
thumbnail()
raw_still()
container()
companion_table()
program_stream()
frame_convert()
