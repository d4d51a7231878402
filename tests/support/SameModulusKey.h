#pragma once

// A second private key with the modulus of a given one but another public exponent: a different key ID
// for what is one signer. Header only, since it needs the engine's key class, which the test-support
// library does not link.

#include "signature/ScKey.h"

#include <openssl/bn.h>

#include <memory>
#include <vector>

namespace testsupport {

// ACount private keys with the modulus of AFrom, each with its own public exponent. False when the key
// is not private or too few exponents fit.
inline bool MakeSameModulusKeys(const TScKey &AFrom, int ACount, std::vector<std::unique_ptr<TScKey>> &AOut)
{
    AOut.clear();
    TScKey::TRsaComponents c;
    if (!AFrom.IsPrivate() || !AFrom.GetComponents(c))
        return false;
    auto toBn = [](const QByteArray &m) {
        return BN_bin2bn(reinterpret_cast<const unsigned char *>(m.constData()), int(m.size()), nullptr);
    };
    auto fromBn = [](const BIGNUM *bn) {
        QByteArray out(BN_num_bytes(bn), '\0');
        BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
        return out;
    };
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    std::unique_ptr<BIGNUM, decltype(&BN_clear_free)> p(toBn(c.p), BN_clear_free),
        q(toBn(c.q), BN_clear_free), phi(BN_new(), BN_clear_free), e(BN_new(), BN_free),
        d(BN_new(), BN_clear_free), one(BN_new(), BN_free);
    BN_one(one.get());
    BN_sub(p.get(), p.get(), one.get());
    BN_sub(q.get(), q.get(), one.get());
    BN_mul(phi.get(), p.get(), q.get(), ctx.get());
    const QByteArray own = c.e;
    // Odd exponents after 65537 in turn; the ones that share a factor with phi have no inverse.
    for (unsigned long candidate = 65539; candidate < 1000000 && int(AOut.size()) < ACount; candidate += 2) {
        BN_set_word(e.get(), candidate);
        if (fromBn(e.get()) == own || !BN_mod_inverse(d.get(), e.get(), phi.get(), ctx.get()))
            continue;
        c.e = fromBn(e.get());
        c.d = fromBn(d.get());
        auto key = std::make_unique<TScKey>();
        QString error;
        if (!key->SetComponents(c, error))
            break;
        AOut.push_back(std::move(key));
    }
    c.Wipe();
    return int(AOut.size()) == ACount;
}

inline bool MakeSameModulusKey(const TScKey &AFrom, TScKey &AOut)
{
    std::vector<std::unique_ptr<TScKey>> keys;
    if (!MakeSameModulusKeys(AFrom, 1, keys))
        return false;
    TScKey::TRsaComponents c;
    QString error;
    const bool ok = keys.front()->GetComponents(c) && AOut.SetComponents(c, error);
    c.Wipe();
    return ok;
}

} // namespace testsupport
