/* libstdc++ of the cross compilers was built against glibc 2.36 and reads this flag, which
   glibc only provides from 2.32 on. Zero means "threads may exist", so the runtime always
   takes its atomic paths: correct everywhere, and the plug-in needs no newer glibc. Hidden,
   so every binary keeps its own copy and nothing is exported. */
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;
