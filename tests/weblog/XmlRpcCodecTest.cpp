// The XML-RPC wire format: what the reader takes from servers, what it refuses, and calls that
// read back as they were written.
#include "weblog/BRXmlRpcCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace brontle {
namespace {

// Wraps one value in a methodResponse with a single param, the shape every reading test starts
// from.
std::string Response(const std::string& valueXml) {
    return "<?xml version=\"1.0\"?><methodResponse><params><param>" + valueXml +
           "</param></params></methodResponse>";
}

TEST(XmlRpcCodec, ReadsEveryScalarType) {
    struct Case {
        std::string xml;
        TXmlRpcType type;
        // For base64 this holds the decoded bytes, compared through Bytes instead of AsText.
        std::string text; // AsText, or the bytes for base64
    } cases[] = {
        {"<value><i4>42</i4></value>", TXmlRpcType::Int, "42"},
        {"<value><int> -7 </int></value>", TXmlRpcType::Int, "-7"},
        {"<value><i8>9000000000</i8></value>", TXmlRpcType::Int, "9000000000"},
        {"<value><boolean>1</boolean></value>", TXmlRpcType::Boolean, "1"},
        {"<value><boolean>0</boolean></value>", TXmlRpcType::Boolean, "0"},
        {"<value><double>-12.5</double></value>", TXmlRpcType::Double, "-12.5"},
        {"<value><string>M\xC3\xB6we &amp; &lt;tide&gt;</string></value>", TXmlRpcType::String,
         "M\xC3\xB6we & <tide>"},
        {"<value>untyped  text</value>", TXmlRpcType::String, "untyped  text"},
        {"<value></value>", TXmlRpcType::String, ""},
        {"<value><string><![CDATA[<b>raw</b>]]></string></value>", TXmlRpcType::String,
         "<b>raw</b>"},
        {"<value><base64>aGVsbG8=</base64></value>", TXmlRpcType::Base64, "hello"},
        {"<value>\n  <string>padded</string>\n</value>", TXmlRpcType::String, "padded"},
    };
    // Covered here: spaces trimmed around an int, an i8 beyond 32 bits, an untyped value read as a
    // string with its inner spaces, an empty value, CDATA and escapes, and whitespace around a
    // typed child ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        TXmlRpcResponse r = ParseMethodResponse(Response(c.xml));
        ASSERT_FALSE(r.isFault);
        EXPECT_EQ(r.value.type(), c.type);
        if (c.type == TXmlRpcType::Base64) {
            EXPECT_EQ(r.value.Bytes(), c.text);
        } else {
            EXPECT_EQ(r.value.AsText(), c.text);
        }
    }
}

TEST(XmlRpcCodec, ReadsBothDateFormsAndZones) {
    struct Case {
        std::string text;
        int year, month, day, hour, minute, second;
        bool zoned;
        // Offset east of UTC in minutes: "-05:00" gives -300 and "+0230" gives 2*60+30 = 150; the
        // fraction ".250" is dropped from the seconds.
        int zoneMinutes;
    } cases[] = {
        {"19980717T14:08:55", 1998, 7, 17, 14, 8, 55, false, 0},
        {"1998-07-17T14:08:55", 1998, 7, 17, 14, 8, 55, false, 0},
        {"20240501T09:30:00Z", 2024, 5, 1, 9, 30, 0, true, 0},
        {"2024-05-01T09:30:00.250-05:00", 2024, 5, 1, 9, 30, 0, true, -300},
        {"20240501T09:30:00+0230", 2024, 5, 1, 9, 30, 0, true, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TXmlRpcResponse r = ParseMethodResponse(
            Response("<value><dateTime.iso8601>" + c.text + "</dateTime.iso8601></value>"));
        ASSERT_EQ(r.value.type(), TXmlRpcType::DateTime);
        const auto& d = r.value.DateTimeValue();
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.hour, c.hour);
        EXPECT_EQ(d.minute, c.minute);
        EXPECT_EQ(d.second, c.second);
        EXPECT_EQ(d.zoneMinutes.has_value(), c.zoned);
        if (c.zoned) {
            EXPECT_EQ(*d.zoneMinutes, c.zoneMinutes);
        }
    }
    // Refused: month 13, 30 February 2024, a space instead of T, missing seconds, words, and a
    // zone offset of 25 hours.
    for (const char* bad : {"2024-13-01T00:00:00", "20240230T00:00:00", "20240501 09:30:00",
                            "20240501T09:30", "yesterday", "20240501T09:30:00+25:00"})
        EXPECT_FALSE(TXmlRpcDateTime::Parse(bad)) << bad;
}

TEST(XmlRpcCodec, ZonedDatesBecomeLocalTimeAndLocalTimesGoOutAsUtc) {
    // Under a zone of its own the conversion is visible: UTC+2 in May.
    const char* old = std::getenv("TZ");
    // TZ is saved so it can be restored or unset at the end, since setenv and tzset change the
    // whole process.
    std::string saved = old ? old : "";
    setenv("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4", 1);
    tzset();
    auto utc = TXmlRpcDateTime::Parse("20240501T07:30:00Z");
    ASSERT_TRUE(utc);
    auto local = TXmlRpcDateTime::Parse("20240501T10:30:00");
    ASSERT_TRUE(local);
    // 07:30 UTC is 10:30 in summer time (UTC+3).
    EXPECT_NEAR(utc->ToLocalDayCount(), local->ToLocalDayCount(), 1e-9);
    // Converting back gives the UTC form, written with a trailing Z.
    TXmlRpcDateTime back = TXmlRpcDateTime::UtcFromLocalDayCount(local->ToLocalDayCount());
    EXPECT_EQ(back.ToText(), "20240501T07:30:00Z");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(XmlRpcCodec, ReadsNestedStructsArraysAndFaults) {
    TXmlRpcResponse r = ParseMethodResponse(
        Response("<value><array><data><value><struct>"
                 "<member><name>postid</name><value><int>4</int></value></member>"
                 "<member><name>categories</name><value><array><data><value><string>Birds</string>"
                 "</value><value>Coast</value></data></array></value></member>"
                 "</struct></value></data></array></value>"));
    // The outer array holds one struct, whose categories array mixes a typed and an untyped
    // string.
    ASSERT_EQ(r.value.Items().size(), 1u);
    const TXmlRpcValue& post = r.value.Items()[0];
    EXPECT_EQ(post.Member("postid").AsText(), "4");
    ASSERT_EQ(post.Member("categories").Items().size(), 2u);
    EXPECT_EQ(post.Member("categories").Items()[1].AsText(), "Coast");
    // Member throws for an absent name while Find returns nullptr, so Find is the one to use where
    // a member may be missing.
    EXPECT_THROW(post.Member("title"), EXmlRpcError);
    EXPECT_EQ(post.Find("title"), nullptr);

    TXmlRpcResponse fault = ParseMethodResponse(
        "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>403"
        "</int></value></member><member><name>faultString</name><value><string>Incorrect "
        "username or password.</string></value></member></struct></value></fault>"
        "</methodResponse>");
    EXPECT_TRUE(fault.isFault);
    EXPECT_EQ(fault.faultCode, 403);
    EXPECT_EQ(fault.faultString, "Incorrect username or password.");
    // A code sent as a string still counts.
    EXPECT_EQ(ParseMethodResponse(EncodeFaultResponse(-32700, "parse error")).faultCode, -32700);
}

TEST(XmlRpcCodec, RefusesWhatIsNotXmlRpc) {
    // Nests two levels past kXmlRpcMaxDepth; each round opens value, array and data, and the
    // second loop closes them in reverse order.
    std::string deep;
    for (int i = 0; i < kXmlRpcMaxDepth + 2; ++i)
        deep += "<value><array><data>";
    for (int i = 0; i < kXmlRpcMaxDepth + 2; ++i)
        deep += "</data></array></value>";
    // Refused: empty and non-XML text, an HTML page, an int with letters, an i4 beyond 32 bits, a
    // boolean other than 0 or 1, bad base64, an unknown type, empty params, a member without a
    // name, a DTD entity, an external DTD, a cut-off document and nesting too deep.
    const std::string cases[] = {
        "",
        "not xml at all",
        "<html><body>Error establishing a database connection</body></html>",
        "<methodResponse><params><param><value><i4>12x</i4></value></param></params>"
        "</methodResponse>",
        "<methodResponse><params><param><value><i4>99999999999</i4></value></param></params>"
        "</methodResponse>",
        "<methodResponse><params><param><value><boolean>yes</boolean></value></param></params>"
        "</methodResponse>",
        "<methodResponse><params><param><value><base64>!!!</base64></value></param></params>"
        "</methodResponse>",
        "<methodResponse><params><param><value><blob>1</blob></value></param></params>"
        "</methodResponse>",
        "<methodResponse><params></params></methodResponse>",
        "<methodResponse><params><param><value><struct><member><value>1</value></member>"
        "</struct></value></param></params></methodResponse>",
        // An entity declared in a document type could stand for any amount of text.
        "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\">]><methodResponse><params><param><value>"
        "<string>&a;</string></value></param></params></methodResponse>",
        "<!DOCTYPE m SYSTEM \"http://127.0.0.1:1/x.dtd\"><methodResponse/>",
        "<methodResponse><params><param><value><string>open",
        "<methodResponse><params><param>" + deep + "</param></params></methodResponse>",
    };
    // Every case must fail with EXmlRpcError specifically; the first 120 characters identify a
    // failing case.
    for (const auto& xml : cases)
        EXPECT_THROW(ParseMethodResponse(xml), EXmlRpcError) << xml.substr(0, 120);
}

TEST(XmlRpcCodec, EmptyElementsCommentsAndSplitTextReadAsWritten) {
    struct Case {
        std::string xml;
        TXmlRpcType type;
        std::string text; // AsText for strings, the item or member count for containers
    } cases[] = {
        {"<value/>", TXmlRpcType::String, ""},
        {"<value><string/></value>", TXmlRpcType::String, ""},
        {"<value>a<!-- note -->b<?pi x?>c</value>", TXmlRpcType::String, "abc"},
        {"<value><string>a<![CDATA[<b>]]>c&amp;d</string></value>", TXmlRpcType::String, "a<b>c&d"},
        {"<value> <nil/> </value>", TXmlRpcType::Nil, ""},
        {"<value><struct/></value>", TXmlRpcType::Struct, "0"},
        {"<value><array><data/></array></value>", TXmlRpcType::Array, "0"},
        {"<value><array>\n <data>\n <value/>\n <value><i4>2</i4></value>\n </data>\n"
         "</array></value>",
         TXmlRpcType::Array, "2"},
        {"<value><struct><member><name/><value/></member><!-- c --></struct></value>",
         TXmlRpcType::Struct, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // A comment after the root element is allowed.
        TXmlRpcResponse r = ParseMethodResponse(Response(c.xml) + "\n<!-- after -->\n");
        ASSERT_EQ(r.value.type(), c.type);
        if (c.type == TXmlRpcType::String) {
            EXPECT_EQ(r.value.AsText(), c.text);
        } else if (c.type == TXmlRpcType::Array) {
            EXPECT_EQ(std::to_string(r.value.Items().size()), c.text);
        } else if (c.type == TXmlRpcType::Struct) {
            EXPECT_EQ(std::to_string(r.value.Members().size()), c.text);
        }
    }
    // Refused: an array without data, text mixed with a typed child, two typed children, an
    // element inside a scalar, two data blocks, name after value, and loose text in a struct.
    const std::string refused[] = {
        "<value><array/></value>",
        "<value>text<i4>1</i4></value>",
        "<value><i4>1</i4><i4>2</i4></value>",
        "<value><i4>1<b/></i4></value>",
        "<value><array><data/><data/></array></value>",
        "<value><struct><member><value/><name/></member></struct></value>",
        "<value><struct>loose<member><name/><value/></member></struct></value>",
    };
    for (const auto& xml : refused)
        EXPECT_THROW(ParseMethodResponse(Response(xml)), EXmlRpcError) << xml;
    // A second root element, or text after the root, is refused.
    EXPECT_THROW(ParseMethodResponse(Response("<value/>") + "<methodResponse/>"), EXmlRpcError);
    EXPECT_THROW(ParseMethodResponse(Response("<value/>") + "trailing"), EXmlRpcError);
}

// `count` values in all: an array of count - 1 ints, as an answer, in a fault or in a call.
std::string Ints(std::size_t count) {
    std::string items;
    // About 24 characters per value, so the string grows without repeated reallocation.
    items.reserve(count * 24);
    for (std::size_t i = 1; i < count; ++i)
        items += "<value><i4>7</i4></value>";
    return items;
}

TEST(XmlRpcCodec, DocumentsOfMoreValuesThanTheBoundAreRefusedWithAClearText) {
    // The array plus count - 1 ints makes `count` values.
    auto answer = [](std::size_t count) {
        return Response("<value><array><data>" + Ints(count) + "</data></array></value>");
    };
    // The struct, the member's array and count - 2 ints make `count` values.
    auto fault = [](std::size_t count) {
        return "<methodResponse><fault><value><struct><member><name>faultCode</name><value>"
               "<array><data>" +
               Ints(count - 1) +
               "</data></array></value></member></struct></value></fault></methodResponse>";
    };
    // Exactly at the bound is accepted, for an answer, a fault and a call alike.
    EXPECT_EQ(ParseMethodResponse(answer(kXmlRpcMaxValues)).value.Items().size(),
              kXmlRpcMaxValues - 1);
    EXPECT_TRUE(ParseMethodResponse(fault(kXmlRpcMaxValues)).isFault);
    EXPECT_EQ(ParseMethodCall("<methodCall><methodName>m</methodName><params><param>"
                              "<value><array><data>" +
                              Ints(kXmlRpcMaxValues) +
                              "</data></array></value></param></params>"
                              "</methodCall>")
                  .params[0]
                  .Items()
                  .size(),
              kXmlRpcMaxValues - 1);
    // One value over the bound each; the call gets its extra value from a first param before the
    // array.
    const std::string over[] = {
        answer(kXmlRpcMaxValues + 1),
        fault(kXmlRpcMaxValues + 1),
        "<methodCall><methodName>m</methodName><params>" +
            std::string("<param><value><i4>1</i4></value></param>") +
            "<param><value><array><data>" + Ints(kXmlRpcMaxValues) +
            "</data></array></value></param></params></methodCall>",
    };
    for (const auto& xml : over) {
        SCOPED_TRACE(xml.substr(0, 60));
        try {
            // A document starting with "<methodCall>" goes to the call reader, anything else to
            // the response reader.
            if (xml.rfind("<methodCall>", 0) == 0)
                ParseMethodCall(xml);
            else
                ParseMethodResponse(xml);
            ADD_FAILURE() << "no error";
        } catch (const EXmlRpcError& error) {
            // The message must state the bound itself, not just report that reading failed.
            EXPECT_NE(std::string(error.what()).find("holds more than 250000 values"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(XmlRpcCodec, CallsReadBackAsWritten) {
    TXmlRpcValue content = TXmlRpcValue::Struct();
    content.Add("title", TXmlRpcValue::String("Herring gull (M\xC3\xB6we) & <friends>"));
    content.Add("description", TXmlRpcValue::String("line one\r\nline two\x01"));
    content.Add("dateCreated",
                TXmlRpcValue::DateTime(*TXmlRpcDateTime::Parse("20240501T07:30:00Z")));
    // The length constructor keeps the zero byte, which a plain literal would cut off.
    content.Add("bits", TXmlRpcValue::Base64(std::string("\x89PNG\0\x01", 6)));
    content.Add("score", TXmlRpcValue::Double(0.1));
    content.Add("ids", TXmlRpcValue::Array({TXmlRpcValue::String("3"), TXmlRpcValue::Int(2)}));
    std::string xml = EncodeMethodCall(
        "metaWeblog.newPost", {TXmlRpcValue::String("1"), TXmlRpcValue::String("editor"), content,
                               TXmlRpcValue::Boolean(true), TXmlRpcValue::Int(5000000000LL)});
    // The UTC time goes out in the basic form, with Z.
    EXPECT_NE(xml.find("<dateTime.iso8601>20240501T07:30:00Z</dateTime.iso8601>"),
              std::string::npos);
    // An integer beyond 32 bits is written as i8.
    EXPECT_NE(xml.find("<i8>5000000000</i8>"), std::string::npos);
    EXPECT_NE(xml.find("<double>0.1</double>"), std::string::npos) << "plain notation";
    // Doubles are written without an exponent: a tiny value becomes 0 and 2.5e15 is written out in
    // full.
    EXPECT_EQ(EncodeValue(TXmlRpcValue::Double(1e-12)), "<value><double>0</double></value>");
    EXPECT_EQ(EncodeValue(TXmlRpcValue::Double(2.5e15)),
              "<value><double>2500000000000000</double></value>");

    TXmlRpcCall call = ParseMethodCall(xml);
    EXPECT_EQ(call.methodName, "metaWeblog.newPost");
    ASSERT_EQ(call.params.size(), 5u);
    const TXmlRpcValue& back = call.params[2];
    EXPECT_EQ(back.Member("title").AsText(), "Herring gull (M\xC3\xB6we) & <friends>");
    // The carriage return survives; the control character XML cannot carry is dropped.
    EXPECT_EQ(back.Member("description").AsText(), "line one\r\nline two");
    EXPECT_EQ(back.Member("bits").Bytes(), std::string("\x89PNG\0\x01", 6));
    EXPECT_DOUBLE_EQ(back.Member("score").DoubleValue(), 0.1);
    EXPECT_EQ(back.Member("ids").Items()[1].AsInt(), 2);
    EXPECT_TRUE(call.params[3].AsBoolean());
    EXPECT_EQ(call.params[4].AsInt(), 5000000000LL);

    // Bytes that are not UTF-8 still give a well-formed document.
    std::string broken = EncodeMethodCall("x", {TXmlRpcValue::String("a\xFF\xC3z")});
    // Each byte that is not valid UTF-8 is replaced by the same three-byte sequence, and the valid
    // bytes around them are kept.
    EXPECT_EQ(ParseMethodCall(broken).params[0].AsText(), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(XmlRpcCodec, LooseTypesReadWhereTheMeaningIsPlain) {
    // Loose reading: a number in a string with spaces, an int as a boolean, and a double as a day
    // count are accepted; a word as an int, a struct as text and an array as a date are refused.
    EXPECT_EQ(TXmlRpcValue::String(" 17 ").AsInt(), 17);
    EXPECT_THROW(TXmlRpcValue::String("seventeen").AsInt(), EXmlRpcError);
    EXPECT_TRUE(TXmlRpcValue::Int(1).AsBoolean());
    EXPECT_THROW(TXmlRpcValue::Struct().AsText(), EXmlRpcError);
    EXPECT_THROW(TXmlRpcValue::Array().AsLocalDayCount(), EXmlRpcError);
    EXPECT_DOUBLE_EQ(TXmlRpcValue::Double(45000.5).AsLocalDayCount(), 45000.5);
}

} // namespace
} // namespace brontle
