#include <kodb/geometry/linear/context.h>

KoGeTol KoGeContext::gTol;
