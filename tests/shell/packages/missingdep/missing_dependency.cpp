// A package that cannot be loaded: it needs a library the dynamic loader cannot find.
extern int CvGoneValue();

extern "C" __attribute__((visibility("default"))) int CvMissingValue() { return CvGoneValue(); }
