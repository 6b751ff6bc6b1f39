<?xml version="1.0" encoding="UTF-8"?>
<!-- The results of the last search: for each kind searched, what was found and what it was
     identified as. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="ViewCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:template match="/">
    <html>
      <xsl:call-template name="head"><xsl:with-param name="title">Search Results</xsl:with-param></xsl:call-template>
      <body>
        <div class="bar">
          <b>Search Results</b>
          <span>
            <xsl:choose>
              <xsl:when test="kst_searchresults/@cancelled = '1'">search cancelled</xsl:when>
              <xsl:otherwise><xsl:value-of select="count(//s/*/descendant::a)"/> found</xsl:otherwise>
            </xsl:choose>
          </span>
        </div>
        <div class="wrap">
          <xsl:if test="not(//s)">
            <div class="empty"><b>Nothing searched yet</b>The results of a search show here.</div>
          </xsl:if>
          <xsl:for-each select="//s">
            <h4><xsl:value-of select="@s_a_name"/> · <xsl:value-of select="count(*/descendant::a)"/> found</h4>
            <xsl:choose>
              <xsl:when test="not(*/descendant::a)"><span class="muted">None found.</span></xsl:when>
              <xsl:otherwise>
                <table>
                  <tr><th>Name</th><th>Version</th><th>Folder</th></tr>
                  <xsl:for-each select="*/descendant::a">
                    <tr class="row">
                      <td><b><xsl:value-of select="@a_name"/></b></td>
                      <td><xsl:call-template name="version"/></td>
                      <td class="where"><xsl:call-template name="where"/></td>
                    </tr>
                  </xsl:for-each>
                </table>
              </xsl:otherwise>
            </xsl:choose>
          </xsl:for-each>
        </div>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
