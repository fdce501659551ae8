// Classic: page commands and small touches of the reading pane.
//
// The page talks to Brontle Reader through its title: setting it to
// "BrontleCommand?Type=<command>&Id=<item id>&SecurityKey=<key of this page>" marks an item read
// or unread or deletes it. The buttons are made here, for the item elements the template wrote,
// and read the id from those elements only, never from anything inside feed content. The key is
// a constant that the program puts into the page's first script: it stands in no attribute,
// where a style sheet could read it.
(function () {
    "use strict";

    /* global brontlePageKey */
    var pageKey = typeof brontlePageKey === "string" ? brontlePageKey : "";

    var restingTitle = "";
    var sequence = 0;

    function sendCommand(type, id, key) {
        sequence += 1;
        // The sequence number keeps two equal commands in a row distinct titles; the reader
        // reads only Type, Id and SecurityKey.
        document.title = "BrontleCommand?Type=" + type + "&Id=" + id + "&SecurityKey=" + key +
            "&Seq=" + sequence;
        window.setTimeout(function () {
            document.title = restingTitle;
        }, 250);
    }

    function makeButton(label, title) {
        var button = document.createElement("button");
        button.type = "button";
        button.textContent = label;
        button.title = title;
        return button;
    }

    function setRead(article, read) {
        article.setAttribute("data-read", read ? "read-True" : "read-");
        article.brontleRead.hidden = read;
        article.brontleUnread.hidden = !read;
    }

    function addCommands(article) {
        var id = article.getAttribute("data-item-id") || "";
        var key = pageKey;
        var actions = article.querySelector(":scope > .item-header > .item-actions");
        if (!/^\d+$/.test(id) || !/^\d+$/.test(key) || !actions) {
            return;
        }
        var read = makeButton("Mark read", "Mark this item as read");
        var unread = makeButton("Mark unread", "Mark this item as unread");
        var remove = makeButton("Delete", "Delete this item");
        article.brontleRead = read;
        article.brontleUnread = unread;
        read.addEventListener("click", function () {
            sendCommand("MarkAsRead", id, key);
            setRead(article, true);
        });
        unread.addEventListener("click", function () {
            sendCommand("MarkAsUnread", id, key);
            setRead(article, false);
        });
        remove.addEventListener("click", function () {
            sendCommand("Delete", id, key);
            article.classList.add("is-deleted");
            read.disabled = unread.disabled = remove.disabled = true;
        });
        actions.replaceChildren(read, unread, remove);
        setRead(article, article.getAttribute("data-read") === "read-True");
    }

    function formatBytes(bytes) {
        var units = ["bytes", "KB", "MB", "GB", "TB"];
        var value = bytes;
        var unit = 0;
        while (value >= 1024 && unit < units.length - 1) {
            value /= 1024;
            unit += 1;
        }
        var digits = unit === 0 || value >= 100 ? 0 : 1;
        return value.toFixed(digits) + " " + units[unit];
    }

    function showSizes(article) {
        var sizes = article.querySelectorAll(":scope > .enclosures .enclosure-size");
        sizes.forEach(function (size) {
            var bytes = Number(size.getAttribute("data-bytes"));
            size.textContent = Number.isFinite(bytes) && bytes > 0 ? formatBytes(bytes) : "";
        });
    }

    function prepareComments(article) {
        var comments = article.querySelector(":scope > .comments");
        if (!comments) {
            return;
        }
        var list = comments.querySelector(":scope > .comment-list");
        var count = comments.querySelector(":scope > summary > .comment-count");
        if (list && count) {
            count.textContent = "(" + list.children.length + ")";
        }
        if (article.getAttribute("data-expand") === "expand-True") {
            comments.open = true;
        }
    }

    function start() {
        restingTitle = document.title;
        var articles = document.querySelectorAll("main.items > article.item");
        articles.forEach(function (article) {
            addCommands(article);
            showSizes(article);
            prepareComments(article);
        });
    }

    if (document.readyState === "loading") {
        document.addEventListener("DOMContentLoaded", start);
    } else {
        start();
    }
})();
