// The library the package "cvmissing.bpl" needs; it lives where the loader never looks.
__attribute__((visibility("default"))) int CvGoneValue() { return 42; }
