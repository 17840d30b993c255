/* Guest entries of the GS library calls the heavy scene makes. The recompiler
   binds them to the runtime's stubs by symbol name (heavy_scene_bindings.txt),
   so these bodies never run; they live in their own file so that the
   compiler cannot see that they do nothing and drop the calls. */
__attribute__((noinline, used)) int sceGsSyncV(int mode) { (void)mode; return 0; }
__attribute__((noinline, used)) int sceGsResetGraph(int mode, int interlace, int outputMode, int fieldFrame)
{
    (void)mode; (void)interlace; (void)outputMode; (void)fieldFrame;
    return -1;
}
