/* Guest entry of the GS library call the heavy scene makes. The recompiler
   binds it to the runtime's stub by symbol name (heavy_scene_bindings.txt),
   so this body never runs; it lives in its own file so that the compiler
   cannot see that it does nothing and drop the calls. */
__attribute__((noinline, used)) int sceGsSyncV(int mode) { (void)mode; return 0; }
