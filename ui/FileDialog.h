#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;
class TInteraction;

// An open or save dialog that lives as long as its window and offers the
// full path last chosen in it the next time it opens. It sets no title,
// default extension or folder, asks nothing about overwriting and does not
// require the named file to exist.
class TFileDialog final : public QObject {
    Q_OBJECT
public:
    enum class TKind { Open, Save };

    // `filter` is a list of description and pattern pairs, all separated by
    // "|", e.g. "Text files (*.txt)|*.txt|All files (*.*)|*"; the first pair
    // is selected when the dialog opens.
    TFileDialog(QWidget* owner, TInteraction& interaction, TKind kind, const QString& name,
                const QString& filter, const QString& initialFileName = {});

    TKind Kind() const { return kind_; }
    const QString& Filter() const { return filter_; }
    // The initial name until a path is chosen, then the full path last
    // chosen, with the system's separators (backslashes on Windows), as it
    // goes into the grid and the files.
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& path);

    // Shows the dialog through the window's interaction; true when confirmed.
    bool Execute();

private:
    QWidget* owner_;
    TInteraction& interaction_;
    TKind kind_;
    QString filter_;
    QString fileName_;
};

// The filter pairs as Qt name filters: "Description (pattern pattern)".
// A pattern list "*.a;*.b" is split at the semicolons.
QStringList QtNameFilters(const QString& filter);
