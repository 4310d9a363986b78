#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6896, proxyListZtxName, "     Exchange record name: %s\n")
KODB_MESSAGE(6897, proxyListClassName, "               Class name: %s\n")
KODB_MESSAGE(6898, proxyListAppName, "              Application: %s\n")
KODB_MESSAGE(6899, proxyBoundingBoxOnly,
             "The proxy keeps only a bounding box of its graphics and cannot be exploded.\n")
KODB_MESSAGE(6901, proxyObjectClassUnknown,
             "A proxy object names the class number %d, which the drawing does not record.\n")
KODB_MESSAGE(6902, proxyEntityClassUnknown,
             "A proxy entity names the class number %d, which the drawing does not record.\n")
KODB_MESSAGE(7871, proxySkipped, "Proxies of classes whose application is missing were passed over.\n")
