#include "screen_memory.h"

#include <cstring>

namespace {

// Each driver by the fix.id it reports, with what its mmap gives a
// program (read from the kernel's code, 6.1 to 6.12). A DRM driver's id is
// "<driver>drmfb" (drm_fb_helper); those that draw into a shadow buffer of
// ordinary pages (simpledrm, bochs-drm, virtio_gpu, amdgpu, nouveau, ast,
// cirrus...) and every id not listed take the portable path, which is
// right on any memory.
const driver_memory drivers[] = {
    // efifb and simplefb: fb_io_mmap asks for pgprot_framebuffer, UC- on
    // x86 (arch/x86/video/video-common.c), which the driver's earlier
    // ioremap_wc of the same range turns into WC (memtype.c,
    // track_pfn_remap); Normal non-cacheable on ARM.
    {"EFI VGA", screen_memory::write_combining},
    {"simple", screen_memory::write_combining},
    // vesafb maps with plain ioremap unless booted with vesafb=mtrr:3, so
    // UC- and uncached unless the firmware's MTRRs make it WC.
    {"VESA VGA", screen_memory::uncached},
    // i915's fbdev mmap (i915_gem_fb_mmap) maps the GTT aperture or a WC
    // mapping of the object.
    {"i915drmfb", screen_memory::write_combining},
    // drm_fbdev_dma without a shadow buffer: dma_mmap_wc, which is
    // pgprot_writecombine (Normal non-cacheable) for a device that is not
    // DMA-coherent and cached for one that is. The records say nothing of
    // coherence; these are display engines of ARM systems-on-chip, whose
    // device trees do not mark them dma-coherent, so they are taken as not.
    {"vc4drmfb", screen_memory::write_combining},
    {"sun4i-drmdrmfb", screen_memory::write_combining},
    {"rockchipdrmfb", screen_memory::write_combining},
    {"mesondrmfb", screen_memory::write_combining},
    {"imx-drmdrmfb", screen_memory::write_combining},
    {"mxsfb-drmdrmfb", screen_memory::write_combining},
    {"tidssdrmfb", screen_memory::write_combining},
    {"stmdrmfb", screen_memory::write_combining},
};

} // namespace

driver_memory_list known_drivers()
{
    return driver_memory_list{drivers, sizeof drivers / sizeof drivers[0]};
}

screen_memory screen_memory_of(const fb_fix_screeninfo& fixed)
{
    // fix.id need not end in a NUL when all 16 bytes are used.
    for (const driver_memory& d : drivers)
        if (std::strncmp(fixed.id, d.id, sizeof fixed.id) == 0)
            return d.memory;
    return screen_memory::cached;
}
