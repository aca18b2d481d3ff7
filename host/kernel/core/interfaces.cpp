#include "host/kernel/core/interfaces.h"

// Written from their text so that the comment in the header and the value cannot drift apart;
// the parse happens at compile time.
const GUID IID_IUnknown = *ParseGUID("{00000000-0000-0000-C000-000000000046}");
const GUID IID_ICVPlugin = *ParseGUID("{5F4AD7C1-5E93-11D2-BCE1-0060089830AD}");
const GUID IID_ICVMainProgram = *ParseGUID("{5F4AD7C2-5E93-11D2-BCE1-0060089830AD}");
