#include "fleet/ui/FleetWorker.h"

namespace zelmora {

FleetWorker::FleetWorker(std::shared_ptr<FleetSweep> sweep, QList<PackRow> computers, std::shared_ptr<FleetFeed> feed,
                         QObject* parent)
    : QThread(parent), m_sweep(std::move(sweep)), m_computers(std::move(computers)), m_feed(std::move(feed))
{
    setObjectName(QStringLiteral("Fleet_potok"));
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void FleetWorker::run()
{
    try {
        m_sweep->run(m_computers, [feed = m_feed](int index, const FleetStatus& status) { feed->push(index, status); });
    } catch (...) {
        // Nothing may leave a worker; what was found so far is shown.
    }
    try {
        m_feed->finish();
    } catch (...) {
        m_feed->finished.store(true);
    }
}

} // namespace zelmora
