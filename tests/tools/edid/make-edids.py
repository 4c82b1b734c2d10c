#!/usr/bin/env python3
"""Writes the test EDIDs, one NAME.bin each, into the folder given.

Every byte is made here from named fields: a base block (EDID 1.3), and for
the televisions a CEA-861 extension with a video data block and the HDMI
vendor-specific data block, whose 3D fields vary from one display to the
next. The faulty ones are whole ones spoilt in one named field. The maker
"STT" and the product codes are this project's own.
"""
import os
import sys

BLOCK = 128


def checksummed(block):
    """The block with byte 127 set so that its bytes sum to 0 mod 256."""
    assert len(block) == BLOCK - 1
    return block + bytes([(-sum(block)) % 256])


def maker_id(letters):
    value = 0
    for c in letters:
        value = value << 5 | (ord(c) - ord("A") + 1)
    return bytes([value >> 8, value & 0xFF])


def detailed_timing(clock_khz, width, h_front, h_sync, h_total,
                    height, v_front, v_sync, v_total, width_mm, height_mm,
                    interlaced=False):
    """An 18-byte detailed timing descriptor, digital separate sync, both
    polarities positive. The vertical figures are a field's when
    interlaced (height the frame's)."""
    if interlaced:
        height //= 2
    h_blank = h_total - width
    v_blank = v_total - height
    clock = clock_khz // 10
    return bytes([
        clock & 0xFF, clock >> 8,
        width & 0xFF, h_blank & 0xFF, (width >> 8) << 4 | h_blank >> 8,
        height & 0xFF, v_blank & 0xFF, (height >> 8) << 4 | v_blank >> 8,
        h_front & 0xFF, h_sync & 0xFF,
        (v_front & 0xF) << 4 | (v_sync & 0xF),
        (h_front >> 8) << 6 | (h_sync >> 8) << 4 | (v_front >> 4) << 2 | v_sync >> 4,
        width_mm & 0xFF, height_mm & 0xFF, (width_mm >> 8) << 4 | height_mm >> 8,
        0, 0,
        (0x80 if interlaced else 0) | 0x18 | 0x04 | 0x02,
    ])


def display_descriptor(tag, payload):
    """An 18-byte display descriptor: tag 0xFC the name, 0xFD the range
    limits; text ends in a line feed and is padded with spaces."""
    if tag == 0xFC:
        text = payload.encode("ascii")[:13]
        if len(text) < 13:
            text += b"\n" + b" " * (12 - len(text))
        payload = text
    return bytes([0, 0, 0, tag, 0]) + payload


def range_limits(v_min, v_max, h_min_khz, h_max_khz, clock_max_mhz):
    return display_descriptor(0xFD, bytes([
        v_min, v_max, h_min_khz, h_max_khz, clock_max_mhz // 10, 0x00, 0x0A,
        0x20, 0x20, 0x20, 0x20, 0x20, 0x20]))


def base_block(product, name, width_cm, height_cm, preferred, extensions):
    header = bytes([0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00])
    vendor = (maker_id("STT") + product.to_bytes(2, "little")
              + (1000 + product).to_bytes(4, "little")
              + bytes([1, 2024 - 1990]))          # week, year
    version = bytes([1, 3])
    basic = bytes([
        0x80,                 # video input: digital
        width_cm, height_cm,  # screen size
        120,                  # gamma 2.2
        0x0A,                 # features: RGB colour, preferred timing first
    ])
    chromaticity = bytes(10)
    established = bytes(3)
    standard = bytes([0x01, 0x01] * 8)  # none used
    descriptors = (preferred + display_descriptor(0xFC, name)
                   + range_limits(23, 76, 15, 140, 300)
                   + display_descriptor(0x10, bytes(13)))  # dummy
    block = (header + vendor + version + basic + chromaticity + established
             + standard + descriptors + bytes([extensions]))
    return checksummed(block)


def data_block(tag, payload):
    assert len(payload) < 32
    return bytes([tag << 5 | len(payload)]) + payload


# The video data block's formats: VIC, native flag. The 3D fields below
# index this list (2D_VIC_order_X, 3D_MASK's bits).
VIDEO_FORMATS = [
    (16, True),   # 0: 1920x1080p60
    (4, False),   # 1: 1280x720p60
    (31, False),  # 2: 1920x1080p50
    (19, False),  # 3: 1280x720p50
    (32, False),  # 4: 1920x1080p24
    (5, False),   # 5: 1920x1080i60
    (20, False),  # 6: 1920x1080i50
    (1, False),   # 7: 640x480p60
]


def video_data_block():
    return data_block(2, bytes([vic | (0x80 if native else 0)
                                for vic, native in VIDEO_FORMATS]))


def hdmi_block(tmds_mhz, video=None):
    """The HDMI vendor-specific data block (OUI 00-0C-03): the physical
    address 1.0.0.0, no deep colour, the TMDS clock, and when video is given
    HDMI_Video_present with these HDMI video fields:
    (3D_present, 3D_Multi_present, 3D_Structure_ALL, 3D_MASK,
     [(2D_VIC_order_X, 3D_Structure_X, 3D_Detail_X), ...])."""
    payload = bytes([0x03, 0x0C, 0x00, 0x10, 0x00, 0x00, tmds_mhz // 5])
    if video is None:
        return data_block(3, payload)
    present, multi, structure_all, mask, entries = video
    fields3d = b""
    if multi in (1, 2):
        fields3d += structure_all.to_bytes(2, "big")
    if multi == 2:
        fields3d += mask.to_bytes(2, "big")
    for order, structure, detail in entries:
        fields3d += bytes([order << 4 | structure])
        if structure >= 8:
            fields3d += bytes([detail << 4])
    hdmi_vic_len = 0
    payload += bytes([
        0x20,                                   # HDMI_Video_present
        (0x80 if present else 0) | multi << 5,  # 3D_present, 3D_Multi_present
        hdmi_vic_len << 5 | len(fields3d),      # HDMI_VIC_LEN, HDMI_3D_LEN
    ]) + fields3d
    return data_block(3, payload)


def hdmi_forum_block(tmds_mhz):
    """The HDMI Forum vendor-specific data block (OUI C4-5D-D8): version 1,
    Max_TMDS_Character_Rate, SCDC_Present with 3D_OSD_Disparity, Dual_View
    and Independent_View."""
    return data_block(3, bytes([0xD8, 0x5D, 0xC4, 1, tmds_mhz // 5, 0x80 | 0x07, 0x00]))


def cea_extension(blocks, dtds):
    """A CEA-861 (revision 3) extension: the data blocks, then the detailed
    timings from byte d on, padded with zeros."""
    payload = b"".join(blocks)
    dtds = b"".join(dtds)
    d = 4 + len(payload)
    flags = 0x80 | 0x40 | 0x30  # underscan, audio, YCbCr; no native DTD
    block = bytes([0x02, 3, d, flags]) + payload + dtds
    assert len(block) <= BLOCK - 1
    return checksummed(block + bytes(BLOCK - 1 - len(block)))


DTD_1080P60 = detailed_timing(148500, 1920, 88, 44, 2200, 1080, 4, 5, 1125, 1020, 570)
DTD_720P60 = detailed_timing(74250, 1280, 110, 40, 1650, 720, 5, 5, 750, 1020, 570)
DTD_1920X1200 = detailed_timing(154000, 1920, 48, 32, 2080, 1200, 3, 6, 1235, 518, 324)


def video_capability_block():
    """The video capability data block (extended tag 0): RGB quantisation
    range selectable."""
    return data_block(7, bytes([0x00, 0x40]))


def tv(product, name, hdmi):
    cea = cea_extension([video_data_block(), video_capability_block(), hdmi], [DTD_720P60])
    return base_block(product, name, 102, 57, DTD_1080P60, 1) + cea


def make():
    edids = {}
    edids["dvi-monitor"] = base_block(0x0101, "STT DVI 24", 52, 32, DTD_1920X1200, 0)
    edids["hdmi-tv"] = tv(0x0201, "STT TV 2D", hdmi_block(225))
    # Only 3D_present: the mandatory formats.
    edids["tv-3d"] = tv(0x0301, "STT TV 3D", hdmi_block(225, (True, 0, 0, 0, [])))
    # 3D_Multi_present 01: frame packing, top-and-bottom and side-by-side
    # (half) (3D_Structure_ALL bits 0, 6 and 8) for every listed format.
    edids["tv-3d-multi"] = tv(0x0302, "STT TV 3D ALL",
                              hdmi_block(225, (True, 1, 0x0141, 0, [])))
    # 3D_Multi_present 10: top-and-bottom (bit 6) for the formats 3D_MASK
    # selects: 1080p60 (bit 0) and 1080p50 (bit 2).
    edids["tv-3d-mask"] = tv(0x0303, "STT TV 3D MSK",
                             hdmi_block(225, (True, 2, 0x0040, 0x0005, [])))
    # Per format, and the HDMI Forum block: side-by-side (half) with
    # horizontal sub-sampling (3D_Detail_X 1) at 1080p60, top-and-bottom at
    # 720p50, frame packing at 1080p50.
    detail = hdmi_block(225, (True, 0, 0, 0, [(0, 8, 1), (3, 6, 0), (2, 0, 0)]))
    cea = cea_extension([video_data_block(), video_capability_block(), detail,
                         hdmi_forum_block(600)], [DTD_720P60])
    edids["tv-3d-detail"] = base_block(0x0304, "STT TV 3D DTL", 102, 57, DTD_1080P60, 1) + cea
    # Frame packing at 1080p50 alone (3D_Structure_X), without 3D_present
    # and so without the mandatory formats.
    edids["tv-3d-fp50"] = tv(0x0305, "STT TV FP50",
                             hdmi_block(225, (False, 0, 0, 0, [(2, 0, 0)])))
    # Faults, each in one field of a whole one.
    spoilt = bytearray(edids["tv-3d"])
    spoilt[127] ^= 0x5A                       # the base block's checksum
    edids["bad-checksum"] = bytes(spoilt)
    edids["short-block"] = edids["tv-3d"][:200]   # the extension cut at byte 200
    lying = bytearray(edids["tv-3d"][:BLOCK - 2]) + bytes([3])  # extension count 3
    edids["lying-count"] = checksummed(bytes(lying[:BLOCK - 1])) + edids["tv-3d"][BLOCK:]
    return edids


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-edids.py FOLDER")
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in make().items():
        with open(os.path.join(sys.argv[1], name + ".bin"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
