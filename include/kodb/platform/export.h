#pragma once

/// Marks a class or function as part of the library's interface. Everything else is hidden.
#define KODB_API __attribute__((visibility("default")))
