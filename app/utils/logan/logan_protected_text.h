#pragma once
// Parts of a log text that the masking steps must not touch (file paths, values of
// preserved keys, P2P protocol addresses) are swapped for placeholders before the steps
// run and put back afterwards.
//
// A placeholder is the token, the number of the saved text (from 0, in order of saving)
// and "__". When the text already holds the token, "_" is put in front of it until it
// does not, so a text can never forge a placeholder of its own step.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumvale {

class ProtectedLogText {
public:
    // Starts a protection of `text` with `token` (or a longer form of it, see above).
    ProtectedLogText(const QString& text, const QString& token);

    // Saves `original` and returns the placeholder that stands for it.
    QString save(const QString& original);

    // Every placeholder in `text` replaced by its saved text.
    QString restore(const QString& text) const;


private:
    QString _text;   // the text the token must not occur in
    QString _token;  // chosen at the first save: a protection that saves nothing needs none
    QStringList _saved;
};

}  // namespace lumvale
