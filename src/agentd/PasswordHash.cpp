#include "agentd/PasswordHash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace zelmora::agentd {

namespace {

// crypt_data is large (tens of kilobytes): never on a thread's stack.
struct CryptData {
    crypt_data data;
};

} // namespace

QByteArray hashPassword(const QByteArray& password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // The library's preferred method and cost, with salt from the kernel.
    if (!crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, sizeof setting))
        return {};
    auto data = std::make_unique<CryptData>();
    std::memset(&data->data, 0, sizeof data->data);
    const char* hash = crypt_r(password.constData(), setting, &data->data);
    QByteArray result;
    if (hash && hash[0] != '*')
        result = QByteArray(hash);
    explicit_bzero(&data->data, sizeof data->data);
    return result;
}

bool verifyPassword(const QByteArray& password, const QByteArray& hash)
{
    if (hash.isEmpty() || hash.startsWith('*'))
        return false;
    auto data = std::make_unique<CryptData>();
    std::memset(&data->data, 0, sizeof data->data);
    const char* computed = crypt_r(password.constData(), hash.constData(), &data->data);
    bool same = false;
    if (computed && computed[0] != '*') {
        const size_t length = std::strlen(computed);
        if (length == size_t(hash.size())) {
            unsigned char diff = 0;
            for (size_t i = 0; i < length; ++i)
                diff |= static_cast<unsigned char>(computed[i] ^ hash[qsizetype(i)]);
            same = diff == 0;
        }
    }
    explicit_bzero(&data->data, sizeof data->data);
    return same;
}

} // namespace zelmora::agentd
