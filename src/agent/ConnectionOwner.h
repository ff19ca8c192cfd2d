#pragma once
// The one owner of the agent connection. There is one set of current-computer
// values and one shared client, so one user holds the connection at a time:
//   - Interactive: a press on Connect, from the press until its device window
//     closes (the password test, the status request and the closing exchange
//     wait in nested event loops with the main window usable meanwhile);
//   - BatchRun: a batch run, from Start until its last line has been handed
//     to the log, also after its log window was closed early. A run over
//     several computers at once takes one claim for the whole run; its
//     workers keep their own per-connection state and claim nothing.
// Every would-be user asks here first and is refused (or ignored, as its
// window decides) while another holds it. The wire itself stays guarded
// per exchange by AgentClient::lease(); this is the rule above it.

#include <atomic>

namespace zelmora {

enum class ConnectionUser : int {
    None = 0,
    Interactive,
    BatchRun,
};

class ConnectionOwner {
public:
    // Proof of holding the connection, released when destroyed or by
    // release(). Move-only; an empty claim holds nothing.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept : m_user(other.m_user) { other.m_user = ConnectionUser::None; }
        Claim& operator=(Claim&& other) noexcept;
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() { release(); }

        explicit operator bool() const { return m_user != ConnectionUser::None; }
        ConnectionUser user() const { return m_user; }
        // Gives the connection back (no-op for an empty claim). Any thread.
        void release();

    private:
        friend class ConnectionOwner;
        explicit Claim(ConnectionUser user) : m_user(user) {}
        ConnectionUser m_user = ConnectionUser::None;
    };

    // Any thread. The connection for `user`, or an empty claim when anyone
    // (also the same kind of user) holds it already.
    [[nodiscard]] static Claim tryClaim(ConnectionUser user);
    // Who holds the connection now; None when it is free. Any thread.
    static ConnectionUser holder();
    static bool isFree() { return holder() == ConnectionUser::None; }

private:
    static std::atomic<int> s_holder;
};

} // namespace zelmora
