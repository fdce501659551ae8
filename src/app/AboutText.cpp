/*
 * Builds the About text from the program's version and the version strings that Qt, SQLite,
 * libcurl, libxml2 and PCRE2 report when called, so the lines show what was loaded at run time.
 * libxml2's all-digit string and PCRE2's release-plus-date string are reshaped into plain dotted
 * releases first.
 */
#include "app/AboutText.h"

#include "store/BRVersionInfo.h"

#include <QStringList>
#include <QtGlobal>

#include <curl/curl.h>
#include <libxml/parser.h>
#include <sqlite3.h>

// pcre2.h needs the code unit width set before it is included; 8 selects the byte-string
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>

namespace brontle {

namespace {

QString PcreVersion() {
    // The answer is "10.42 2022-12-11": the release, then its date.
    std::array<char, 64> buffer{};
    if (pcre2_config(PCRE2_CONFIG_VERSION, buffer.data()) < 0)
        return QStringLiteral("unknown");
    // Keeps only the text before the first space, so the date is dropped.
    return QString::fromLatin1(buffer.data()).section(QLatin1Char(' '), 0, 0);
}

QString XmlVersion() {
    // xmlParserVersion holds the version as digits, e.g. "21009" for 2.10.9.
    bool ok = false;
    const int number = QString::fromLatin1(xmlParserVersion).toInt(&ok);
    // A version string that is not all digits is shown as it stands.
    if (!ok)
        return QString::fromLatin1(xmlParserVersion);
    return QStringLiteral("%1.%2.%3").arg(number / 10000).arg(number / 100 % 100).arg(number % 100);
}

} // namespace

QString AboutText() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    QStringList lines;
    lines << QStringLiteral("Brontle Reader %1")
                 .arg(QString::fromStdString(VersionInfo().ProductVersion()));
    lines << QString();
    lines << QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
    lines << QStringLiteral("SQLite %1").arg(QString::fromLatin1(sqlite3_libversion()));
    lines << QStringLiteral("libcurl %1")
                 .arg(curl ? QString::fromLatin1(curl->version) : QStringLiteral("unknown"));
    lines << QStringLiteral("libxml2 %1").arg(XmlVersion());
    lines << QStringLiteral("PCRE2 %1").arg(PcreVersion());
    return lines.join(QLatin1Char('\n'));
}

} // namespace brontle
