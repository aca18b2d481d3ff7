// A package without "RegisterParent" that needs a library which has one (base.cpp).
extern "C" int CvRequiredValue();

extern "C" __attribute__((visibility("default"))) int CvNeedsBaseValue() { return CvRequiredValue(); }
