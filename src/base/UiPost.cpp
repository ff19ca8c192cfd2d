#include "base/UiPost.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace zelmora {
namespace {
std::atomic<UiPost*> g_instance{nullptr};
std::once_flag g_once;
std::mutex g_handlerMutex;
std::function<void()> g_errorHandler;
} // namespace

UiPost::UiPost() = default;

void UiPost::install()
{
    std::call_once(g_once, [] {
        auto* instance = new UiPost;
        instance->moveToThread(QCoreApplication::instance()->thread());
        // Lives as long as the application; deleted with it.
        instance->setParent(QCoreApplication::instance());
        g_instance.store(instance);
    });
}

void UiPost::setErrorHandler(std::function<void()> handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_errorHandler = std::move(handler);
}

void UiPost::post(QObject* target, std::function<void()> fn)
{
    UiPost* self = g_instance.load();
    if (!self) {
        install();
        self = g_instance.load();
    }
    bool schedule = false;
    {
        std::lock_guard lock(self->m_mutex);
        self->m_items.push_back(Item{QPointer<QObject>(target), std::move(fn)});
        schedule = !self->m_scheduled;
        self->m_scheduled = true;
    }
    if (schedule)
        QMetaObject::invokeMethod(self, "drain", Qt::QueuedConnection);
}

void UiPost::drain()
{
    for (;;) {
        Item item;
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty()) {
                m_scheduled = false;
                return;
            }
            item = std::move(m_items.front());
            m_items.pop_front();
        }
        if (!item.target)
            continue;
        try {
            item.fn();
        } catch (...) {
            std::function<void()> handler;
            {
                std::lock_guard lock(g_handlerMutex);
                handler = g_errorHandler;
            }
            try {
                if (handler)
                    handler(); // called inside the catch: it may rethrow to inspect
            } catch (...) {
            }
        }
    }
}

} // namespace zelmora
