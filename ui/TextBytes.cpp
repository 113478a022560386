#include "ui/TextBytes.h"

#ifdef _WIN32
#include "core/Platform.h"
#endif

std::string TextToBytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString BytesToText(std::string_view bytes) {
#ifdef _WIN32
    // The platform layer's own reading of a path, so that the decision
    // between UTF-8 and the ANSI code page is made in one place.
    if (bytes.empty())
        return {};
    return QString::fromStdWString(Platform::PathOf(std::string(bytes)).native());
#else
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
#endif
}
