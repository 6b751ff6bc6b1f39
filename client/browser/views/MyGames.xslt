<?xml version="1.0" encoding="UTF-8"?>
<!-- My Games: each managed game with the version it was identified as, the patches that apply
     to it and its links. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="ViewCommon.xsl"/>
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:template match="/">
    <xsl:variable name="apps" select="//a[not(@a_manage = '0')]"/>
    <html>
      <xsl:call-template name="head"><xsl:with-param name="title">My Games</xsl:with-param></xsl:call-template>
      <body>
        <div class="bar">
          <b>My Games</b>
          <span>
            <xsl:value-of select="count($apps)"/> installed ·
            <xsl:value-of select="count($apps[u[@u_status = 'cur' or @u_status = 'any']])"/> with patches to apply
          </span>
        </div>
        <div class="wrap">
          <xsl:choose>
            <xsl:when test="not($apps)">
              <div class="empty"><b>No games found yet</b>Press Search Games to look for the games installed on this computer.</div>
            </xsl:when>
            <xsl:otherwise>
              <xsl:apply-templates select="$apps" mode="card">
                <xsl:sort select="translate(@a_name, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')"/>
              </xsl:apply-templates>
            </xsl:otherwise>
          </xsl:choose>
        </div>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="a" mode="card">
    <xsl:variable name="state"><xsl:call-template name="state"/></xsl:variable>
    <xsl:variable name="applies" select="u[@u_status = 'cur' or @u_status = 'any']"/>
    <div class="card {$state}">
      <div class="title">
        <span class="name"><xsl:value-of select="@a_name"/></span>
        <xsl:call-template name="version"/>
      </div>
      <div class="where"><xsl:call-template name="where"/></div>
      <xsl:choose>
        <xsl:when test="$applies">
          <h4>Patches to apply</h4>
          <xsl:apply-templates select="$applies" mode="patch"/>
        </xsl:when>
        <xsl:when test="$state = 'newer'">
          <h4>Patches</h4><span class="muted">A newer version is known, but no patch leads to it from this version.</span>
        </xsl:when>
        <xsl:when test="$state = 'current'">
          <h4>Patches</h4><span class="ok">Up to date: no patches to apply.</span>
        </xsl:when>
      </xsl:choose>
      <xsl:if test="l">
        <h4>Links and downloads</h4>
        <xsl:apply-templates select="l" mode="link"/>
      </xsl:if>
    </div>
  </xsl:template>
</xsl:stylesheet>
