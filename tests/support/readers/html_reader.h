#pragma once
// An independent reader for the pages the HTML writer makes: Python's html.parser reads
// the file (Windows-1252), checks that every element that is opened is closed in order,
// and gives back the text of every DIV and how often each tag occurs.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <map>
#include <string>
#include <vector>

namespace exporttest {

struct THtmlReading {
    bool ran = false;  // python3 ran and answered
    std::vector<std::string> errors;
    std::vector<std::string> texts;  // one per DIV that holds text, blanks as " "
    std::map<std::string, int> tags;
    std::string problem;  // why the reader did not run
};

inline const char* kHtmlReaderScript = R"PY(
import json, sys
from html.parser import HTMLParser
VOID = {"meta", "img", "hr", "br", "link", "input"}
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.texts, self.cur, self.tags = [], [], [], [], {}
    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
        if tag not in VOID:
            self.stack.append(tag)
    def handle_startendtag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("unexpected </%s>, open: %s" % (tag, self.stack))
            return
        self.stack.pop()
        if tag == "div":
            text = "".join(self.cur).replace("\xa0", " ")
            if text:
                self.texts.append(text)
            self.cur = []
    def handle_data(self, data):
        if self.stack and self.stack[-1] in ("style", "title"):
            return
        if "div" in self.stack:
            self.cur.append(data)
        elif data.strip():
            self.errors.append("text outside any DIV: %r" % data)
data = open(sys.argv[1], "rb").read().decode("cp1252", errors="replace")
r = Reader()
r.feed(data)
r.close()
if r.stack:
    r.errors.append("not closed: %s" % r.stack)
print(json.dumps({"errors": r.errors, "texts": r.texts, "tags": r.tags}))
)PY";

inline THtmlReading ReadHtml(const std::string& path)
{
    THtmlReading result;
    QTemporaryFile script;
    if (!script.open()) {
        result.problem = "no temporary file";
        return result;
    }
    script.write(kHtmlReaderScript);
    script.flush();
    QProcess p;
    p.start("python3", {script.fileName(), QString::fromStdString(path)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        result.problem = "python3 failed: " + p.readAllStandardError().toStdString();
        return result;
    }
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    result.ran = true;
    for (const auto& e : o["errors"].toArray())
        result.errors.push_back(e.toString().toStdString());
    for (const auto& t : o["texts"].toArray())
        result.texts.push_back(t.toString().toStdString());
    const QJsonObject tags = o["tags"].toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it)
        result.tags[it.key().toStdString()] = it.value().toInt();
    return result;
}

}  // namespace exporttest
