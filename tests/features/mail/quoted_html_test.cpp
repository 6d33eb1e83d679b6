/*
 * Feeds HTML from received mails through sanitizeQuotedHtml and compares the complete output text
 * with the expected one. Each row stands alone, so a new rule can be covered by adding a pair to
 * the table.
 */
#include "app/features/mail/data/mime/quoted_html.h"

#include <gtest/gtest.h>

using namespace quorin;

// Unwanted elements go in two ways. Scripts, styles, SVG, frames, buttons and the title vanish
// with their content, while form, html, body and unknown elements are replaced by their children:
// the form row keeps "Sign in" but loses the button's "Go".
TEST(QuotedHtml, OnlyFormattingReachesTheEditorPage)
{
    // The output is written anew from parsed HTML, so it can differ from harmless input: a table
    // without a tbody gains one. Values are judged after entities are decoded. In "
    // JaVa&#x09;Script:" the entity is a tab, and with blanks and letter case set aside it still
    // reads as a javascript link, so href goes while the element and its text stay. One refused
    // declaration drops the whole style attribute, as "top: 0" shows beside "position: fixed".
    const std::pair<const char *, const char *> cases[] = {
        // What a mail is made of stays as it was.
        {"<div dir=\"ltr\">Hi <b>Tom</b>,<br>see <a href=\"https://harbourhall.example/rooms\">the rooms</a>.</div>",
         "<div dir=\"ltr\">Hi <b>Tom</b>,<br>see <a href=\"https://harbourhall.example/rooms\">the rooms</a>.</div>"},
        {"<table border=\"0\" cellpadding=\"4\"><tr><td style=\"color: #333\">Deposit</td><td>EUR 1,250</td></tr></table>",
         "<table border=\"0\" cellpadding=\"4\"><tbody><tr><td style=\"color: #333\">Deposit</td><td>EUR 1,250</td></tr></tbody></table>"},
        {"<img src=\"cid:hall-photo@harbourline\" alt=\"Hall\"><img src=\"data:image/png;base64,iVBORw0KGgo=\">",
         "<img src=\"cid:hall-photo@harbourline\" alt=\"Hall\"><img src=\"data:image/png;base64,iVBORw0KGgo=\">"},
        {"<a href=\"mailto:billing@harbourhall.example\">Billing</a>", "<a href=\"mailto:billing@harbourhall.example\">Billing</a>"},
        {"Fish &amp; chips &lt;3 &nbsp;", "Fish &amp; chips &lt;3 &nbsp;"},
        // Scripts in every disguise.
        {"<p>Hello<script>window.bridge.send('x')</script></p>", "<p>Hello</p>"},
        {"<img src=x onerror=\"alert(1)\">", "<img>"},
        {"<div onclick=\"steal()\" onmouseover=\"x()\">Click</div>", "<div>Click</div>"},
        {"<a href=\"javascript:alert(1)\">Open</a>", "<a>Open</a>"},
        {"<a href=\"  JaVa&#x09;Script:alert(1)\">Open</a>", "<a>Open</a>"},
        {"<a href=\"data:text/html;base64,PHNjcmlwdD4=\">Open</a>", "<a>Open</a>"},
        {"<img src=\"data:image/svg+xml;base64,PHN2Zz4=\">", "<img>"},
        {"<svg><script>alert(1)</script></svg>after", "after"},
        {"<iframe src=\"https://evil.example\"></iframe><object data=x></object><embed src=x>ok", "ok"},
        {"<style>body{display:none}</style><link rel=stylesheet href=x><meta http-equiv=refresh content=0>text", "text"},
        {"<form action=\"https://evil.example\"><input name=p><button>Go</button>Sign in</form>", "Sign in"},
        {"<div style=\"background:url(javascript:alert(1))\">x</div>", "<div>x</div>"},
        {"<div style=\"width: expression(alert(1))\">x</div>", "<div>x</div>"},
        {"<div style=\"position: fixed; top: 0\">cover</div>", "<div>cover</div>"},
        // Ids and names would collide with the editor's own elements.
        {"<div id=\"summernote\" name=\"editor\" class=\"gmail_quote\">q</div>", "<div class=\"gmail_quote\">q</div>"},
        // Except the mark of a composed mail's signature block, which a reopened draft keeps.
        {"<br><div id=\"quorin_signature\"><b>Maya</b></div>", "<br><div id=\"quorin_signature\"><b>Maya</b></div>"},
        {"<div id=\"quorin_signature2\">x</div>", "<div>x</div>"},
        // Unknown elements give way to their content; comments go.
        {"<custom-card><o:p>Note</o:p></custom-card><!-- tracking -->", "Note"},
        {"<html><head><title>T</title></head><body><p>Body</p></body></html>", "<p>Body</p>"},
        // Attribute values cannot break out of their quotes.
        {"<img alt='\"><script>alert(1)</script>'>", "<img alt=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"},
        {"", ""},
    };
    // EXPECT lets the remaining rows run after a failure, and the input is printed to tell which
    // row it was.
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(sanitizeQuotedHtml(QString::fromUtf8(input)).toStdString(), std::string(expected)) << input;
}
