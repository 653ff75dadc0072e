#pragma once

#include <QString>

#include <cstddef>

namespace norvale {

// Fills `out` with bytes from OpenSSL's secure generator. The bytes come out of a block drawn per
// thread: one call into the generator per nonce or id cost more than the rest of sealing a value,
// and the operating system's source behind QRandomGenerator::system() is slower still on virtual
// machines. Bytes handed out are wiped from the block, and a forked child draws a new block before
// its first bytes, so no two callers ever get the same ones. Throws AppError when the generator
// fails.
void secureRandomBytes(void *out, std::size_t size);

// A random UUID (version 4, RFC 4122 variant) from secureRandomBytes, as lower-case text without
// braces: the form QUuid::toString(QUuid::WithoutBraces) writes.
QString randomUuidText();

} // namespace norvale
