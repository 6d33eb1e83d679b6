// Compiles the precompiled header that the other targets of its flag set reuse.
