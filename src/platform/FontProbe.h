#pragma once
// Is a scalable (TrueType-like) "Wingdings" face installed? It decides how the
// password fields are masked. Behind an interface so tests can answer it.

#include <QString>

#include <memory>

namespace zelmora {

class IFontProbe {
public:
    virtual ~IFontProbe() = default;
    virtual bool hasScalableFamily(const QString& family) = 0;
};

// The installed fonts (QFontDatabase): walks the families from the last to the
// first, compares names without regard to case, and takes the first match
// that is scalable outline type (not a bitmap font).
class SystemFontProbe : public IFontProbe {
public:
    bool hasScalableFamily(const QString& family) override;
};

IFontProbe& fontProbe();
void setFontProbe(std::shared_ptr<IFontProbe> probe);

} // namespace zelmora
