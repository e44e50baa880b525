#pragma once
// rapidjson's document, writer and error texts, included the one way that passes the sanitizers:
// Debian's rapidjson adds an offset to its still-null parse stack before the first allocation
// (fixed upstream later), and clang's pointer-overflow check stops on that.

#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif
