// Reads the pictures of --path back: an SVG document and XPath queries.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kel::test {

// An SVG document and XPath queries over it.
class Svg {
 public:
  explicit Svg(const std::string& text) {
    doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "picture.svg", nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc_ == nullptr) return;
    ctx_ = xmlXPathNewContext(doc_);
    xmlXPathRegisterNs(ctx_, BAD_CAST "s", BAD_CAST "http://www.w3.org/2000/svg");
  }
  ~Svg() {
    if (ctx_ != nullptr) xmlXPathFreeContext(ctx_);
    if (doc_ != nullptr) xmlFreeDoc(doc_);
  }
  bool WellFormed() const { return doc_ != nullptr; }

  // The values of attribute `attr` of every node the query finds, in order.
  std::vector<std::string> Attributes(const std::string& query, const std::string& attr) const {
    std::vector<std::string> values;
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST query.c_str(), ctx_);
    if (found == nullptr) return values;
    if (found->nodesetval != nullptr)
      for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
        xmlChar* v = xmlGetProp(found->nodesetval->nodeTab[i], BAD_CAST attr.c_str());
        values.emplace_back(v == nullptr ? "" : reinterpret_cast<const char*>(v));
        xmlFree(v);
      }
    xmlXPathFreeObject(found);
    return values;
  }

 private:
  xmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr ctx_ = nullptr;
};

using Pairs = std::vector<std::pair<double, double>>;

inline Pairs ParsePoints(const std::string& text) {
  Pairs pairs;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    const size_t comma = pair.find(',');
    pairs.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
  }
  return pairs;
}

// The path drawn in one view: its polylines joined, each after the first
// sharing its first point with the one before.
inline Pairs DrawnPath(const Svg& svg, const std::string& view) {
  Pairs all;
  for (const std::string& points :
       svg.Attributes("//s:g[@class='" + view + "']//s:polyline[starts-with(@class,'path')]", "points")) {
    Pairs piece = ParsePoints(points);
    all.insert(all.end(), all.empty() ? piece.begin() : piece.begin() + 1, piece.end());
  }
  return all;
}

}  // namespace kel::test
