#!/usr/bin/env python3
"""Build-time check of the embedded shader texts: every GLSL entry behind each
of the OpenGL device's preamble flavours and every HLSL entry through glslang's
HLSL front end, with the macro sets the devices pass. Any failure prints the
file, entry and macros and exits non-zero.

    check-shaders.py <folder holding shaders/> <stamp file to touch>
"""
import concurrent.futures
import itertools
import os
import subprocess
import sys

GLSLANG = os.environ.get("GLSLANG_VALIDATOR", "glslangValidator")

# The version lines of the preamble: GL 4.3+, 4.2, and 3.3 with 420pack.
GLSL_FLAVOURS = {
    "430": "#version 430 core\n#define PS_HAS_CONSERVATIVE_DEPTH 1\n",
    "420": "#version 420 core\n#define PS_HAS_CONSERVATIVE_DEPTH 1\n",
    "330": "#version 330 core\n#extension GL_ARB_shading_language_420pack : require\n"
           "#define PS_HAS_CONSERVATIVE_DEPTH 0\n",
}
GLSL_COMMON = ("#define HAS_FRAMEBUFFER_FETCH 0\n#define DEPTH_FEEDBACK_SUPPORT 1\n"
               "#define HAS_CLIP_CONTROL 1\n")
STAGE_DEFINE = {"vert": "VERTEX_SHADER", "geom": "GEOMETRY_SHADER", "frag": "FRAGMENT_SHADER",
                "comp": "COMPUTE_SHADER"}

CONVERT_ENTRIES = [
    "ps_copy", "ps_depth_copy", "ps_convert_rgb5a1_16bits", "ps_datm1", "ps_datm0",
    "ps_datm1_rta_correction", "ps_datm0_rta_correction", "ps_colclip_init", "ps_colclip_resolve",
    "ps_rta_correction", "ps_rta_decorrection", "ps_filter_transparency", "ps_convert_depth32_32bits",
    "ps_convert_depth32_32bits", "ps_convert_depth32_rgba8", "ps_convert_depth32_rgba8",
    "ps_convert_depth16_rgb5a1", "ps_convert_rgba8_depth32", "ps_convert_rgba8_depth24",
    "ps_convert_rgba8_depth16", "ps_convert_rgb5a1_depth16", "ps_convert_depth32_depth24",
    "ps_convert_primid_rgba8", "ps_downsample_copy", "ps_convert_rgba_8i", "ps_convert_rgb5a1_8i",
    "ps_convert_clut_4", "ps_convert_clut_8", "ps_yuv", "ps_gaussian_blur_h", "ps_gaussian_blur_v",
]
DISPLAY_ENTRIES = [
    "ps_copy", "ps_filter_scanlines", "ps_filter_diagonal", "ps_filter_triangular", "ps_filter_complex",
    "ps_filter_lottes", "ps_4x_rgss", "ps_automagical_supersampling",
]
PRIMID_MACROS = [("PRIMID_MAX", "16777215"), ("PRIMID_MIN", "-1")]


def convert_variants():
    """(entry, macros) of every convert shader by its ShaderConvert index, with
    the depth-output and bilinear bits where they can be set."""
    out = []
    for i, entry in enumerate(CONVERT_ENTRIES):
        depth_bits = [0, 1] if i == 1 or 17 <= i <= 21 else [0]
        biln_bits = [0, 1] if 17 <= i <= 20 else [0]
        for depth, biln in itertools.product(depth_bits, biln_bits):
            out.append((entry, PRIMID_MACROS + [
                ("HAS_BILN", biln),
                ("HAS_STENCIL_OUTPUT", int(3 <= i <= 6)),
                ("HAS_INTEGER_OUTPUT", int(i in (2, 12, 13))),
                ("HAS_DEPTH_OUTPUT", depth),
                ("HAS_FLOAT32_INPUT", int(i in (1, 12, 13, 14, 15, 16, 21, 22))),
                ("HAS_FLOAT32_OUTPUT", int(i == 1 or 17 <= i <= 21)),
            ]))
    out += [(f"ps_primid_image_init_{n}", PRIMID_MACROS) for n in range(4)]
    return out


# Hardware-draw selector fields: macro -> the values to try.
PS_FIELDS = {
    "PS_FST": 2, "PS_WMS": 4, "PS_WMT": 4, "PS_ADJS": 2, "PS_ADJT": 2, "PS_AEM_FMT": 3, "PS_PAL_FMT": 4,
    "PS_DST_FMT": 3, "PS_DEPTH_FMT": 4, "PS_CHANNEL_FETCH": 7, "PS_URBAN_CHAOS_HLE": 2, "PS_TALES_OF_ABYSS_HLE": 2,
    "PS_TEX_IS_FB": 2, "PS_AEM": 2, "PS_TFX": 5, "PS_TCC": 2, "PS_ATST": 5, "PS_AFAIL": 6, "PS_FOG": 2,
    "PS_BLEND_HW": 7, "PS_A_MASKED": 2, "PS_FBA": 2, "PS_LTF": 2, "PS_AUTOMATIC_LOD": 2, "PS_MANUAL_LOD": 2,
    "PS_COLCLIP": 2, "PS_DATE": 7, "PS_TCOFFSETHACK": 2, "PS_REGION_RECT": 2, "PS_BLEND_A": 3, "PS_BLEND_B": 3,
    "PS_BLEND_C": 3, "PS_BLEND_D": 3, "PS_IIP": 2, "PS_SHUFFLE": 2, "PS_SHUFFLE_SAME": 2, "PS_PROCESS_BA": 4,
    "PS_PROCESS_RG": 4, "PS_SHUFFLE_ACROSS": 2, "PS_READ16_SRC": 2, "PS_WRITE_RG": 2, "PS_FBMASK": 2,
    "PS_COLCLIP_HW": 2, "PS_RTA_CORRECTION": 2, "PS_RTA_SRC_CORRECTION": 2, "PS_DITHER": 3, "PS_DITHER_ADJUST": 2,
    "PS_ZCLAMP": 2, "PS_ZFLOOR": 2, "PS_BLEND_MIX": 3, "PS_ROUND_INV": 2, "PS_FIXED_ONE_A": 2, "PS_PABE": 2,
    "PS_SCANMSK": 4, "PS_NO_COLOR": 2, "PS_NO_COLOR1": 2, "PS_ZTST": 4, "PS_AA1": 4, "PS_ABE": 2,
    "PS_ANISOTROPIC_FILTERING": 1, "PS_ROV_COLOR": 1, "PS_ROV_DEPTH": 1, "PS_LINE_WALK": 2,
}
# The combinations the behaviour's edge cases name (sw_aniso at a small and
# a large sample count).
PS_COMBINATIONS = [
    {"PS_DEPTH_FMT": 1, "PS_URBAN_CHAOS_HLE": 1}, {"PS_DEPTH_FMT": 1, "PS_TALES_OF_ABYSS_HLE": 1},
    {"PS_DEPTH_FMT": 2, "PS_PAL_FMT": 3}, {"PS_DEPTH_FMT": 1, "PS_CHANNEL_FETCH": 3},
    {"PS_DEPTH_FMT": 2, "PS_CHANNEL_FETCH": 6},
    {"PS_SHUFFLE": 1, "PS_PROCESS_BA": 1, "PS_PROCESS_RG": 2, "PS_BLEND_A": 1, "PS_BLEND_C": 1, "PS_BLEND_D": 1},
    {"PS_SHUFFLE": 1, "PS_SHUFFLE_SAME": 1, "PS_PROCESS_BA": 1}, {"PS_SHUFFLE": 1, "PS_READ16_SRC": 1},
    {"PS_SHUFFLE": 1, "PS_SHUFFLE_ACROSS": 1, "PS_PROCESS_BA": 3, "PS_PROCESS_RG": 3},
    {"PS_BLEND_A": 1, "PS_BLEND_B": 0, "PS_BLEND_C": 1, "PS_BLEND_D": 1, "PS_BLEND_MIX": 1},
    {"PS_BLEND_A": 0, "PS_BLEND_B": 1, "PS_BLEND_C": 2, "PS_BLEND_D": 1, "PS_PABE": 1, "PS_BLEND_HW": 1},
    {"PS_BLEND_A": 0, "PS_BLEND_B": 2, "PS_BLEND_C": 0, "PS_BLEND_D": 1, "PS_BLEND_HW": 2},
    {"PS_BLEND_A": 0, "PS_BLEND_B": 1, "PS_BLEND_C": 0, "PS_BLEND_D": 1, "PS_BLEND_HW": 3, "PS_COLCLIP_HW": 1},
    {"PS_DST_FMT": 2, "PS_ROUND_INV": 1, "PS_BLEND_A": 0, "PS_BLEND_B": 1, "PS_BLEND_D": 1, "PS_DITHER": 1},
    {"PS_LTF": 1, "PS_PAL_FMT": 3, "PS_WMS": 3, "PS_WMT": 2, "PS_AEM_FMT": 2},
    {"PS_REGION_RECT": 1, "PS_WMS": 0, "PS_WMT": 1, "PS_LTF": 1},
    {"PS_ZTST": 2, "PS_NO_COLOR1": 1}, {"PS_AFAIL": 1, "PS_ATST": 2, "PS_ZCLAMP": 1},
    {"PS_AA1": 3, "PS_ABE": 1}, {"PS_FBMASK": 1, "PS_RTA_CORRECTION": 1, "PS_DATE": 5, "PS_WRITE_RG": 1},
    {"PS_TFX": 4, "PS_DATE": 1},
    {"PS_ANISOTROPIC_FILTERING": 2}, {"PS_ANISOTROPIC_FILTERING": 16, "PS_AUTOMATIC_LOD": 1},
    {"PS_ANISOTROPIC_FILTERING": 8, "PS_MANUAL_LOD": 1},
]
VS_FIELDS = {"VS_FST": 2, "VS_IIP": 2, "VS_POINT_SIZE": 2, "VS_EXPAND": 6, "HAS_CLIP_CONTROL": 2}
# Direct3D 11: the same pixel fields plus the ones only that API honours.
HLSL_PS_FIELDS = dict(PS_FIELDS, PS_POINT_SAMPLER=2, PS_HAS_CONSERVATIVE_DEPTH=2, PS_DEPTH_FEEDBACK_SUPPORT=3)
HLSL_PS_COMBINATIONS = PS_COMBINATIONS + [
    {"PS_DEPTH_FEEDBACK_SUPPORT": 2, "PS_ZTST": 2, "PS_NO_COLOR1": 1},
    {"PS_HAS_CONSERVATIVE_DEPTH": 1, "PS_ZCLAMP": 1}, {"PS_NO_COLOR": 1, "PS_ZFLOOR": 1},
    {"PS_POINT_SAMPLER": 1, "PS_LTF": 1, "PS_WMS": 2},
]
HLSL_VS_FIELDS = {"VS_TME": 2, "VS_FST": 2, "VS_IIP": 2}


def selector_sample(fields, combinations=()):
    """Each field at each of its values with the others zero, then the named
    combinations."""
    sample = [[]]
    for name, count in fields.items():
        sample += [[(name, v)] for v in range(1, count)]
    sample += [sorted(c.items()) for c in combinations]
    return sample


def glsl_jobs(path, vertex, fragments):
    """Every (flavour, stage, entry, macros) of one GLSL file."""
    jobs = []
    for flavour in GLSL_FLAVOURS:
        for entry, macros in vertex:
            jobs.append(("glsl", path, flavour, "vert", entry, macros))
        for entry, macros in fragments:
            jobs.append(("glsl", path, flavour, "frag", entry, macros))
    return jobs


def plain(*entries):
    return [(e, []) for e in entries]


def hlsl(path, stage, entry, macros=()):
    return ("hlsl", path, "hlsl", stage, entry, list(macros))


def all_jobs():
    jobs = []
    jobs += glsl_jobs("shaders/opengl/convert.glsl", plain("vs_main"), convert_variants())
    # glslang refuses storage buffers behind #version 330 even with the
    # extension; expansion there is checked behind 420 and 430 only.
    jobs += [j for j in glsl_jobs("shaders/opengl/tfx_vgs.glsl", [("vs_main", m) for m in selector_sample(VS_FIELDS)], [])
             if not (j[2] == "330" and any(k == "VS_EXPAND" and v for k, v in j[5]))]
    jobs += glsl_jobs("shaders/opengl/tfx_fs.glsl", [],
                      [("ps_main", m) for m in selector_sample(PS_FIELDS, PS_COMBINATIONS)])
    jobs += glsl_jobs("shaders/opengl/present.glsl", plain("vs_main"), plain(*DISPLAY_ENTRIES))
    jobs += glsl_jobs("shaders/opengl/merge.glsl", [], plain("ps_main0", "ps_main1"))
    jobs += glsl_jobs("shaders/opengl/interlace.glsl", [], plain(*(f"ps_main{k}" for k in range(5))))
    jobs += glsl_jobs("shaders/opengl/shadeboost.glsl", [], plain("ps_main"))
    jobs += glsl_jobs("shaders/opengl/imgui.glsl", plain("vs_main"), plain("ps_main"))
    jobs += glsl_jobs("shaders/opengl/cas.glsl", [], [("main", [("CAS_SHARPEN_ONLY", n)]) for n in (0, 1)])
    # Compute shaders need GL 4.3; the device builds this one only there.
    jobs += [("glsl", "shaders/opengl/depth_words.glsl", "430", "comp", "main", [])]
    jobs += glsl_jobs("shaders/common/fxaa.fx", [], [("main", [("FXAA_GLSL_130", 1)])])
    jobs.append(hlsl("shaders/common/fxaa.fx", "frag", "main", [("FXAA_HLSL", 1)]))
    jobs.append(hlsl("shaders/dx11/convert.fx", "vert", "vs_main", [("VERTEX_SHADER", 1)]))
    for entry, macros in convert_variants():
        jobs.append(hlsl("shaders/dx11/convert.fx", "frag", entry, [("PIXEL_SHADER", 1), (f"__{entry}__", 1)] + macros))
    jobs += [hlsl("shaders/dx11/tfx.fx", "vert", "vs_main", [("VERTEX_SHADER", 1)] + m)
             for m in selector_sample(HLSL_VS_FIELDS)]
    jobs += [hlsl("shaders/dx11/tfx.fx", "vert", "vs_main_expand",
                  [("VERTEX_SHADER", 1), ("VS_EXPAND", e), ("VS_TME", t), ("VS_IIP", i)])
             for e in range(1, 6) for t in (0, 1) for i in (0, 1)]
    jobs += [hlsl("shaders/dx11/tfx.fx", "frag", "ps_main", [("PIXEL_SHADER", 1)] + m)
             for m in selector_sample(HLSL_PS_FIELDS, HLSL_PS_COMBINATIONS)]
    jobs.append(hlsl("shaders/dx11/present.fx", "vert", "vs_main"))
    jobs += [hlsl("shaders/dx11/present.fx", "frag", e) for e in DISPLAY_ENTRIES]
    jobs += [hlsl("shaders/dx11/merge.fx", "frag", f"ps_main{j}") for j in range(2)]
    jobs += [hlsl("shaders/dx11/interlace.fx", "frag", f"ps_main{k}") for k in range(5)]
    jobs.append(hlsl("shaders/dx11/shadeboost.fx", "frag", "ps_main"))
    jobs += [hlsl("shaders/dx11/imgui.fx", stage, entry) for stage, entry in (("vert", "vs_main"), ("frag", "ps_main"))]
    jobs += [hlsl("shaders/dx11/cas.hlsl", "frag", "ps_main", [("CAS_SHARPEN_ONLY", n)]) for n in (0, 1)]
    return jobs


def with_cas_headers(text, root):
    """The device's include replacement of the sharpening shaders."""
    for name in ("ffx_a.h", "ffx_cas.h"):
        with open(os.path.join(root, "shaders/common", name), encoding="ascii") as f:
            text = text.replace(f'#include "{name}"', f.read())
    return text


def glsl_source(text, flavour, stage, entry, macros):
    head = GLSL_FLAVOURS[flavour]
    # Vertex expansion before GL 4.3 takes storage buffers from the extension.
    if flavour != "430" and any(k == "VS_EXPAND" and v != 0 for k, v in macros):
        head += "#extension GL_ARB_shader_storage_buffer_object: require\n"
    names = {k for k, _ in macros}
    head += "".join(line + "\n" for line in GLSL_COMMON.splitlines() if line.split()[1] not in names)
    head += f"#define {STAGE_DEFINE[stage]} 1\n"
    if entry != "main":
        head += f"#define {entry} main\n"
    head += "".join(f"#define {k} {v}\n" for k, v in macros)
    return head + text


def run(job, root):
    kind, path, flavour, stage, entry, macros = job
    with open(os.path.join(root, path), encoding="ascii") as f:
        text = f.read()
    if path.endswith("cas.glsl") or path.endswith("cas.hlsl"):
        text = with_cas_headers(text, root)
    if kind == "glsl":
        cmd = [GLSLANG, "--stdin", "-S", stage]
        src = glsl_source(text, flavour, stage, entry, macros)
    else:
        # HLSL: the stage macro, the convert file's entry guard, the macros.
        cmd = [GLSLANG, "--stdin", "-D", "-S", stage, "-e", entry, "-V", "-o", os.devnull,
               "-I" + os.path.dirname(os.path.join(root, path))]
        cmd += [f"-D{k}={v}" for k, v in macros]
        src = text
    result = subprocess.run(cmd, input=src, capture_output=True, text=True)
    if result.returncode == 0:
        return None
    where = f"{path} entry {entry} ({stage}, {flavour}) macros " + \
        (" ".join(f"{k}={v}" for k, v in macros) or "none")
    return where + "\n" + (result.stdout + result.stderr).strip()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, stamp = sys.argv[1], sys.argv[2]
    jobs = all_jobs()
    failures = []
    workers = min(4, os.cpu_count() or 1)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for failure in pool.map(lambda j: run(j, root), jobs):
            if failure:
                failures.append(failure)
    for failure in failures[:20]:
        print("shader check failed: " + failure, file=sys.stderr)
    if failures:
        print(f"{len(failures)} of {len(jobs)} shader compilations failed", file=sys.stderr)
        return 1
    with open(stamp, "w") as f:
        f.write(f"{len(jobs)} shader compilations passed\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
