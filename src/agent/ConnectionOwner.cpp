#include "agent/ConnectionOwner.h"

namespace zelmora {

std::atomic<int> ConnectionOwner::s_holder{static_cast<int>(ConnectionUser::None)};

ConnectionOwner::Claim& ConnectionOwner::Claim::operator=(Claim&& other) noexcept
{
    if (this != &other) {
        release();
        m_user = other.m_user;
        other.m_user = ConnectionUser::None;
    }
    return *this;
}

void ConnectionOwner::Claim::release()
{
    if (m_user == ConnectionUser::None)
        return;
    m_user = ConnectionUser::None;
    s_holder.store(static_cast<int>(ConnectionUser::None), std::memory_order_release);
}

ConnectionOwner::Claim ConnectionOwner::tryClaim(ConnectionUser user)
{
    if (user == ConnectionUser::None)
        return Claim();
    int expected = static_cast<int>(ConnectionUser::None);
    if (!s_holder.compare_exchange_strong(expected, static_cast<int>(user), std::memory_order_acq_rel))
        return Claim();
    return Claim(user);
}

ConnectionUser ConnectionOwner::holder()
{
    return static_cast<ConnectionUser>(s_holder.load(std::memory_order_acquire));
}

} // namespace zelmora
