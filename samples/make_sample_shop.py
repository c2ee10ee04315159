#!/usr/bin/env python3
"""Writes sample_shop.sql, the sample database Brindle builds on first start.

The rows come from a fixed pseudo-random sequence, so the file is the same
on every run: `python3 samples/make_sample_shop.py > samples/sample_shop.sql`.
Statements are one a line, each ending in ";", in the SQL both Kestrel and
MySQL read (ISO dates, single-row INSERTs, /* */ comments only).
"""

FIRST = ["Éva", "Ödön", "Zsófia", "Bálint", "Réka", "József", "Anna", "Péter", "Gábor",
         "Katalin", "Lőrinc", "Ágnes", "François", "Zoë", "José", "Søren", "Chloé", "Jürgen",
         "Márta", "Tamás", "Noémi", "Dávid", "Ingrid", "Łukasz"]
LAST = ["Kovács", "Szabó", "Tóth", "Nagy", "Horváth", "Varga", "Kiss", "Molnár", "Németh",
        "Farkas", "Balogh", "Papp", "Lakatos", "Müller", "Østergård", "Dupont", "García",
        "Nowak", "Weiß", "O'Brien", "Fehér", "Szűcs", "Vörös", "Lindqvist"]
CITIES = ["Budapest", "Győr", "Pécs", "Debrecen", "Szeged", "Székesfehérvár", "Eger",
          "München", "Zürich", "Kraków", "São Paulo", "Malmö", "Besançon", "Wien", "Kecskemét"]
CATEGORIES = ["Kávé és tea", "Édességek", "Pékáru", "Tejtermék", "Italok", "Konzervek"]
PRODUCTS = ["Kávé", "Zöld tea", "Rooibos", "Étcsokoládé", "Marcipán", "Crème brûlée",
            "Kifli", "Rétes", "Pogácsa", "Túró", "Joghurt", "Trappista sajt", "Almalé",
            "Ásványvíz", "Szörp", "Lecsó", "Paradicsom", "Meggybefőtt", "Mézeskalács",
            "Croissant"]
SIZES = ["100 g", "250 g", "500 g", "1 kg"]
STATUSES = ["new", "paid", "shipped", "delivered", "cancelled"]

CUSTOMERS = 400
ORDERS = 1500

state = 20240117


def rand(n):
    """The next number below n from a fixed linear congruential sequence."""
    global state
    state = (state * 1103515245 + 12345) % 2147483648
    return (state >> 8) % n


def text(value):
    return "'" + value.replace("'", "''") + "'"


def ascii_word(value):
    table = str.maketrans("ÉÖŐÓÜŰÚÁÍéöőóüűúáíçëñøØßŁłèåÅ", "EOOOUUUAIeooouuuaicenoOsLleaA")
    return "".join(c for c in value.translate(table).lower() if c.isalnum())


def date(day_number):
    """Day 0 is 2023-01-01; months of 28 days keep every date valid."""
    year = 2023 + day_number // 336
    month = (day_number % 336) // 28 + 1
    day = day_number % 28 + 1
    return "'%04d-%02d-%02d'" % (year, month, day)


def main():
    out = ["/* A small shop: customers, products, orders and their lines. Written by",
           "   samples/make_sample_shop.py; Brindle builds it on first start. */",
           "CREATE TABLE customers (customer_id INTEGER NOT NULL, full_name VARCHAR(60),"
           " city VARCHAR(40), email VARCHAR(80), joined DATE, PRIMARY KEY (customer_id));",
           "CREATE INDEX customers_city ON customers (city);",
           "CREATE TABLE products (product_id INTEGER NOT NULL, title VARCHAR(60),"
           " category VARCHAR(40), unit_price DOUBLE, in_stock INTEGER,"
           " PRIMARY KEY (product_id));",
           "CREATE INDEX products_category ON products (category);",
           "CREATE TABLE orders (order_id INTEGER NOT NULL, customer_id INTEGER NOT NULL,"
           " ordered_on DATE, state VARCHAR(20), PRIMARY KEY (order_id));",
           "CREATE INDEX orders_customer ON orders (customer_id);",
           "CREATE TABLE order_lines (order_id INTEGER NOT NULL, line_no INTEGER NOT NULL,"
           " product_id INTEGER NOT NULL, quantity INTEGER, unit_price DOUBLE,"
           " PRIMARY KEY (order_id, line_no));",
           "CREATE INDEX order_lines_product ON order_lines (product_id);"]
    for customer in range(1, CUSTOMERS + 1):
        first, last = FIRST[rand(len(FIRST))], LAST[rand(len(LAST))]
        email = "%s.%s%d@example.com" % (ascii_word(first), ascii_word(last), customer)
        out.append("INSERT INTO customers VALUES (%d, %s, %s, %s, %s);" % (
            customer, text(last + " " + first), text(CITIES[rand(len(CITIES))]), text(email),
            date(rand(600))))
    prices = {}
    product = 0
    for name in PRODUCTS:
        for size in SIZES:
            product += 1
            prices[product] = (rand(4000) + 150) / 100.0 * (SIZES.index(size) + 1)
            out.append("INSERT INTO products VALUES (%d, %s, %s, %.2f, %d);" % (
                product, text(name + " " + size), text(CATEGORIES[PRODUCTS.index(name) % 6]),
                prices[product], rand(500)))
    for order in range(1, ORDERS + 1):
        out.append("INSERT INTO orders VALUES (%d, %d, %s, %s);" % (
            order, rand(CUSTOMERS) + 1, date(order * 672 // ORDERS),
            text(STATUSES[rand(len(STATUSES))])))
        for line in range(1, rand(4) + 2):
            item = rand(product) + 1
            out.append("INSERT INTO order_lines VALUES (%d, %d, %d, %d, %.2f);" % (
                order, line, item, rand(9) + 1, prices[item]))
    print("\n".join(out))


main()
