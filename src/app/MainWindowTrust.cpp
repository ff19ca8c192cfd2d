// Trust on first use for TLS: the selected computer's key is read (nothing of
// the protocol is sent), shown to the user, and pinned when confirmed. From
// then on the computer is reached over TLS with that key only.
#include "agent/AddressDiscovery.h"
#include "agent/AgentClient.h"
#include "agent/TlsPinFile.h"
#include "agent/ui/DeviceWindow.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/UiPost.h"
#include "widgets/MessageBox.h"

#include <QAction>
#include <QPointer>
#include <QTableView>
#include <QThread>

namespace zelmora {

void TVantor::TrustComputer1Click()
{
    const QModelIndex current = sListView1->currentIndex();
    if (!current.isValid()) {
        ShowMessage(extraMessage(ExtraMsg::TlsNoComputer), MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    const ComputerRecord record = recordFromRow(current.row());
    // The pin is keyed by the computer as the list stores it.
    const QString host = record.IpAddress.isEmpty() ? record.ComputerName : record.IpAddress;
    bool portOk = false;
    const int port = record.PortText.trimmed().toInt(&portOk);
    if (host.isEmpty() || !portOk || port < 1 || port > 65535) {
        ShowMessage(MessageTable::text(Msg::ServerUnavailable), MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    std::shared_ptr<AddressDiscovery> discovery = FormConnect ? FormConnect->addressDiscovery() : nullptr;
    TrustComputer1->setEnabled(false);
    QPointer<TVantor> self(this);
    QThread* worker = QThread::create([self, record, host, port, discovery] {
        QString address = record.IpAddress;
        QByteArray key;
        QString error;
        try {
            if (address.isEmpty() && (!discovery || !discovery->ResolveHostAddress(record.ComputerName, address)))
                error = MessageTable::text(Msg::ServerUnavailable);
            else
                key = AgentClient::probeTlsKey(address, port);
        } catch (const Error& e) {
            error = e.text();
        } catch (...) {
            error = MessageTable::text(Msg::ServerUnavailable);
        }
        UiPost::post(self, [self, host, port, key, error] {
            if (self)
                self->trustKeyRead(host, port, key, error);
        });
    });
    worker->setObjectName(QStringLiteral("TrustProbe"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TVantor::trustKeyRead(const QString& host, int port, const QByteArray& key, const QString& error)
{
    TrustComputer1->setEnabled(true);
    if (!error.isEmpty()) {
        ShowMessage(error, MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    const QString who = host + u':' + QString::number(port);
    const QString path = tls::pinFilePath();
    std::optional<QByteArray> pinned;
    try {
        pinned = tls::loadPins(path).find(host, port);
    } catch (const IoError& e) {
        ShowMessage(extraMessage(ExtraMsg::TlsPinFileBad).arg(e.text()), MsgKind::Warning, MsgButtons::Ok, this);
        return;
    }
    if (pinned == key) {
        ShowMessage(extraMessage(ExtraMsg::TlsTrusted).arg(who), MsgKind::Information, MsgButtons::Ok, this);
        return;
    }
    const QString question =
        pinned
            ? extraMessage(ExtraMsg::TlsTrustReplace).arg(who, QString::fromLatin1(*pinned), QString::fromLatin1(key))
            : extraMessage(ExtraMsg::TlsTrustAsk).arg(who, QString::fromLatin1(key));
    if (ShowMessage(question, MsgKind::Confirmation, MsgButtons::YesNo, this) != MsgResult::Yes)
        return;
    try {
        tls::setPin(path, host, port, key);
    } catch (const IoError& e) {
        ShowMessage(e.text(), MsgKind::Error, MsgButtons::Ok, this);
        return;
    }
    ShowMessage(extraMessage(ExtraMsg::TlsTrusted).arg(who), MsgKind::Information, MsgButtons::Ok, this);
}

} // namespace zelmora
